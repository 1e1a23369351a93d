// The root of the object model: TObject with Free/BeforeDestruction, the
// exception classes, and the numeric helpers every layer shares.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace vcl {

class TClassInfo;

// Objects of the model are created with new and destroyed with Free(), which
// lets a class undo its stream state (stop outputs, disconnect pins) while the
// whole object, its most-derived part included, is still alive.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    // Runs once, from Free(), before any destructor of the chain.
    virtual void BeforeDestruction() {}

    // Calls BeforeDestruction, then deletes. Safe on nullptr.
    static void Free(TObject* object);
    void Free() { Free(this); }

    static const TClassInfo& StaticClass();
    virtual const TClassInfo& ClassType() const { return StaticClass(); }
    std::string ClassName() const;
    bool InheritsFrom(const TClassInfo& cls) const;
};

// Deleter for owning smart pointers to objects of the model.
struct TFreeDeleter {
    void operator()(TObject* object) const { TObject::Free(object); }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeDeleter>;

template <class T, class... Args>
TOwned<T> MakeOwned(Args&&... args) {
    return TOwned<T>(new T(std::forward<Args>(args)...));
}

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
class EReadError : public Exception {
public:
    using Exception::Exception;
};
class EWriteError : public Exception {
public:
    using Exception::Exception;
};
class EPropertyError : public Exception {
public:
    using Exception::Exception;
};
class EListError : public Exception {
public:
    using Exception::Exception;
};
class EComponentError : public Exception {
public:
    using Exception::Exception;
};
// Memory that cannot be had, or that is more than may be asked for.
class EOutOfMemory : public Exception {
public:
    using Exception::Exception;
};

// Rounds to the nearest integer, halves to even, saturating at the limits of
// I. NaN gives 0. Every float-to-integer conversion of the package goes
// through here, so no out-of-range value reaches undefined behaviour.
template <class I>
I RoundHalfEven(double value) {
    static_assert(std::is_integral_v<I>);
    if (std::isnan(value)) return 0;
    const double r = std::nearbyint(value);  // default rounding mode: halves to even
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    // max() may not be representable; 2^bits is, and anything >= it saturates.
    constexpr double hiExclusive =
        static_cast<double>(std::numeric_limits<I>::max() / 2 + 1) * 2.0;
    if (r <= lo) return std::numeric_limits<I>::min();
    if (r >= hiExclusive) return std::numeric_limits<I>::max();
    return static_cast<I>(r);
}

// Truncates toward zero, saturating; NaN gives 0.
template <class I>
I TruncSat(double value) {
    return RoundHalfEven<I>(std::trunc(value));
}

}  // namespace vcl
