#include "examples/host/Host.h"

#include <png.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <numeric>
#include <sstream>
#include <thread>
#include <vector>

#include "components/Package.h"
#include "filters/KXMorphFilter.h"
#include "filters/KXMorphShapeFormUnit.h"

namespace kvhost {

using namespace kv;

// ---- THostSink ----------------------------------------------------------

const TClassInfo& THostSink::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<THostSink, TKXSinkFilter>("THostSink")
            .String("PngFile", &THostSink::GetPngFile, &THostSink::SetPngFile, std::string())
            .String("PngFrames", &THostSink::GetPngFrames, &THostSink::SetPngFrames, std::string())
            .String("Y4mFile", &THostSink::GetY4mFile, &THostSink::SetY4mFile, std::string())
            .Component()
            .Build();
    return info;
}

THostSink::THostSink(TComponent* owner) : TKXSinkFilter(owner) {}

THostSink::~THostSink() {
    CloseY4m();
}

std::string THostSink::GetPngFile() const {
    std::lock_guard<std::mutex> g(mutex_);
    return pngFile_;
}
void THostSink::SetPngFile(const std::string& value) {
    std::lock_guard<std::mutex> g(mutex_);
    pngFile_ = value;
}
std::string THostSink::GetPngFrames() const {
    std::lock_guard<std::mutex> g(mutex_);
    return pngFrames_;
}
void THostSink::SetPngFrames(const std::string& value) {
    std::set<int64_t> frames;
    std::stringstream list(value);
    std::string item;
    while (std::getline(list, item, ',')) {
        size_t used = 0;
        long long n = -1;
        try {
            n = std::stoll(item, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        while (used < item.size() && item[used] == ' ') ++used;
        if (used != item.size() || n < 0)
            throw EPropertyError("PngFrames: '" + item + "' is not a frame number");
        frames.insert(n);
    }
    std::lock_guard<std::mutex> g(mutex_);
    pngFrames_ = value;
    pngSet_ = std::move(frames);
}
std::string THostSink::GetY4mFile() const {
    std::lock_guard<std::mutex> g(mutex_);
    return y4mFile_;
}
void THostSink::SetY4mFile(const std::string& value) {
    std::lock_guard<std::mutex> g(mutex_);
    y4mFile_ = value;
}

std::vector<std::string> THostSink::PngWritten() const {
    std::lock_guard<std::mutex> g(mutex_);
    return pngWritten_;
}

void THostSink::RequestStart() {
    stopped_ = false;
    InputPin()->Notify(MakeOperation<TNXStartOperation>());
}

std::string THostSink::PngPathFor(int64_t frame) const {
    if (pngSet_.size() <= 1) return pngFile_;
    const size_t dot = pngFile_.find_last_of('.');
    const size_t slash = pngFile_.find_last_of('/');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExt ? pngFile_.substr(0, dot) : pngFile_;
    const std::string ext = hasExt ? pngFile_.substr(dot) : ".png";
    return stem + "-" + std::to_string(frame) + ext;
}

TNXNotifyResult THostSink::SinkDispatch(TNXPin* sender, void* data,
                                        const INXNotifyOperation& operation, TNXNotifyState state) {
    if (auto* start = OperationAs<TNXStartFrameOperation>(operation)) {
        std::lock_guard<std::mutex> g(mutex_);
        framePeriod_ = start->FramePeriod;
    }
    return TKXSinkFilter::SinkDispatch(sender, data, operation, state);
}

void THostSink::IntStart(int width, int height) {
    std::lock_guard<std::mutex> g(mutex_);
    frames_ = 0;
    stopped_ = false;
    y4mWidth_ = width;
    y4mHeight_ = height;
    if (y4m_) {
        std::fclose(y4m_);
        y4m_ = nullptr;
    }
    if (!y4mFile_.empty() && width > 0 && height > 0) {
        y4m_ = std::fopen(y4mFile_.c_str(), "wb");
        if (!y4m_) {
            std::cerr << "Cannot write " << y4mFile_ << ": " << std::strerror(errno) << "\n";
            return;
        }
    }
}

namespace {

// Studio-range YCbCr of the 601 recommendation.
void BgrToYcc(const uint8_t* p, uint8_t& y, uint8_t& cb, uint8_t& cr) {
    const int b = p[0], g = p[1], r = p[2];
    y = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    cb = uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    cr = uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

}  // namespace

void THostSink::ProcessImage(const IKXImageBuffer& buffer) {
    const int64_t n = frames_++;
    std::lock_guard<std::mutex> g(mutex_);
    if (!buffer) return;
    IKXImageBuffer frame = buffer;
    if (frame->VideoFormat() == vfYUY2) {
        frame = TKXImageBuffer::CreateCopy(*buffer);
        frame->SetVideoFormat(vfRGB24);
    }
    if (!pngFile_.empty() && pngSet_.count(n)) {
        const std::string path = PngPathFor(n);
        if (WritePng(path, *frame))
            pngWritten_.push_back(path);
        else
            std::cerr << "Cannot write " << path << "\n";
    }
    if (!y4m_) return;
    // Every Y4M frame has the announced size: clip or pad a frame that differs.
    const int w = y4mWidth_, h = y4mHeight_;
    if (n == 0) {
        // The rate as a ratio of whole numbers: 10,000,000 / period.
        int64_t num = 10000000, den = framePeriod_ > 0 ? framePeriod_ : 400000;
        const int64_t d = std::gcd(num, den);
        std::fprintf(y4m_, "YUV4MPEG2 W%d H%d F%lld:%lld Ip A1:1 C444\n", w, h,
                     static_cast<long long>(num / d), static_cast<long long>(den / d));
    }
    // One buffer for the stream: every byte of it is written below.
    y4mPlanes_.resize(size_t(w) * h * 3);
    uint8_t* py = y4mPlanes_.data();
    uint8_t* pu = py + size_t(w) * h;
    uint8_t* pv = pu + size_t(w) * h;
    std::memset(py, 16, size_t(w) * h);
    std::memset(pu, 128, size_t(w) * h * 2);
    const int cw = std::min(w, frame->Width()), ch = std::min(h, frame->Height());
    const int bpp = frame->BytesPerPixel();
    for (int y = 0; y < ch; ++y) {
        const uint8_t* row = frame->ReadPixels() + size_t(y) * frame->LineStep();
        for (int x = 0; x < cw; ++x) {
            const size_t i = size_t(y) * w + x;
            if (bpp == 1) {
                py[i] = uint8_t(16 + (row[x] * 219 + 127) / 255);
            } else {
                BgrToYcc(row + 3 * x, py[i], pu[i], pv[i]);
            }
        }
    }
    std::fputs("FRAME\n", y4m_);
    std::fwrite(y4mPlanes_.data(), 1, y4mPlanes_.size(), y4m_);
}

void THostSink::IntStop() {
    CloseY4m();
    stopped_ = true;
}

void THostSink::CloseY4m() {
    std::lock_guard<std::mutex> g(mutex_);
    if (y4m_) std::fclose(y4m_);
    y4m_ = nullptr;
}

bool WritePng(const std::string& path, const TKXImageBuffer& frame) {
    if (frame.IsEmpty() || frame.VideoFormat() == vfYUY2) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(frame.Width());
    image.height = png_uint_32(frame.Height());
    image.format = frame.VideoFormat() == vfGray8 ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, frame.ReadPixels(),
                                            frame.LineStep(), nullptr) != 0;
    png_image_free(&image);
    return ok;
}

void RegisterHostClasses() {
    RegisterPackage();
    RegisterClass(THostSink::StaticClass());
}

// ---- running -------------------------------------------------------------

namespace {

template <class T>
void Collect(TComponent& root, std::vector<T*>& found) {
    if (auto* c = dynamic_cast<T*>(&root)) found.push_back(c);
    for (int i = 0; i < root.ComponentCount(); ++i) Collect(*root.Components(i), found);
}

}  // namespace

bool ParseHostArguments(int argc, char** argv, THostOptions& options, std::string& message) {
    const std::string usage =
        "usage: kvhost [--frames N] [--seconds S] [--save FILE] [--load-only] FORMFILE\n"
        "       kvhost --edit MORPHFILTER FORMFILE";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                message = std::string(name) + " needs a value\n" + usage;
                return nullptr;
            }
            return argv[++i];
        };
        try {
            if (a == "--frames") {
                const char* v = value("--frames");
                if (!v) return false;
                options.frames = std::stoll(v);
            } else if (a == "--seconds") {
                const char* v = value("--seconds");
                if (!v) return false;
                options.seconds = std::stod(v);
            } else if (a == "--save") {
                const char* v = value("--save");
                if (!v) return false;
                options.saveFile = v;
            } else if (a == "--edit") {
                const char* v = value("--edit");
                if (!v) return false;
                options.editComponent = v;
            } else if (a == "--load-only") {
                options.loadOnly = true;
            } else if (a == "--help" || a == "-h") {
                message = usage;
                return false;
            } else if (!a.empty() && a[0] == '-') {
                message = "unknown option " + a + "\n" + usage;
                return false;
            } else {
                options.formFile = a;
            }
        } catch (const std::exception&) {
            message = "bad number for " + a + "\n" + usage;
            return false;
        }
    }
    if (options.formFile.empty()) {
        message = usage;
        return false;
    }
    if (options.frames < 0 || options.seconds < 0) {
        message = "--frames and --seconds must not be negative";
        return false;
    }
    return true;
}

namespace {
// Opens the structuring-element editor on a morphology filter of the graph
// and writes the graph back to its file when the user presses OK.
int EditShape(const THostOptions& options, TComponent& root, std::ostream& out, std::ostream& err) {
    auto* filter = dynamic_cast<kv::TKXMorphFilter*>(root.FindComponent(options.editComponent));
    if (!filter && SameText(root.Name(), options.editComponent))
        filter = dynamic_cast<kv::TKXMorphFilter*>(&root);
    if (!filter) {
        err << options.formFile << ": no morphology filter named " << options.editComponent << "\n";
        return 1;
    }
    if (!kv::TKXMorphShapeForm::HasRunner()) {
        err << "this kvhost was built without the editor (Qt 6 Widgets)\n";
        return 1;
    }
    if (!filter->GetMorphShape()->ShowDialog()) {
        out << "editor closed without changes\n";
        return 0;
    }
    try {
        WriteComponentFile(options.formFile, root);
    } catch (const std::exception& e) {
        err << options.formFile << ": " << e.what() << "\n";
        return 1;
    }
    out << "saved " << options.formFile << "\n";
    return 0;
}
}  // namespace

int RunHost(const THostOptions& options, std::ostream& out, std::ostream& err) {
    RegisterHostClasses();
    TOwned<TComponent> root;
    try {
        root = ReadComponentFile(options.formFile);
    } catch (const std::exception& e) {
        err << options.formFile << ": " << e.what() << "\n";
        return 1;
    }
    out << "loaded " << options.formFile << ": " << root->ComponentCount() << " components\n";
    if (!options.editComponent.empty()) return EditShape(options, *root, out, err);
    if (!options.saveFile.empty()) {
        try {
            WriteComponentFile(options.saveFile, *root);
            out << "saved " << options.saveFile << "\n";
        } catch (const std::exception& e) {
            err << options.saveFile << ": " << e.what() << "\n";
            return 1;
        }
    }
    if (options.loadOnly) return 0;

    std::vector<THostSink*> sinks;
    std::vector<TKXCommonGen*> generators;
    Collect(*root, sinks);
    Collect(*root, generators);
    if (sinks.empty()) {
        err << options.formFile << ": no THostSink to run the graph from\n";
        return 1;
    }
    for (THostSink* sink : sinks) sink->RequestStart();

    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    auto lastReport = begin;
    auto minFrames = [&] {
        int64_t m = INT64_MAX;
        for (THostSink* s : sinks) m = std::min(m, s->FramesReceived());
        return m;
    };
    auto allStopped = [&] {
        for (THostSink* s : sinks)
            if (!s->Stopped()) return false;
        return true;
    };
    for (;;) {
        qs::QSProcessMainThreadQueue();
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - begin).count();
        if (options.frames > 0 && minFrames() >= options.frames) break;
        if (options.seconds > 0 && elapsed >= options.seconds) break;
        if (allStopped()) break;
        if (now - lastReport >= std::chrono::seconds(1)) {
            lastReport = now;
            out << "  " << minFrames() << " frames, " << elapsed << " s\n" << std::flush;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (TKXCommonGen* gen : generators) gen->StopStream();
    qs::QSProcessMainThreadQueue();
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    const int64_t frames = minFrames();
    out << frames << " frames in " << elapsed
        << " s: " << (elapsed > 0 ? double(frames) / elapsed : 0.0) << " frames per second\n";
    for (THostSink* s : sinks)
        for (const std::string& path : s->PngWritten()) out << "wrote " << path << "\n";
    return 0;
}

}  // namespace kvhost
