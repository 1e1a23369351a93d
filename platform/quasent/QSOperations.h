// Stream operations of the data pins.
#pragma once

#include <cstdint>

#include "platform/nexolink/NXOperations.h"
#include "platform/quasent/QSBuffers.h"

namespace qs {

// Sent downstream after the start so that the master begins pulling.
class TNXStartPumpOperation : public nx::TNXNotifyOperation {};
class TNXQSPauseOperation : public nx::TNXNotifyOperation {};
class TNXQSResumeOperation : public nx::TNXNotifyOperation {};
// Ends a stream inside a chain without ending its announcement downstream:
// a receiver tears down what the stream built and keeps its format.
class TQSInternalStopOperation : public nx::TNXNotifyOperation {};

// Carries one data buffer downstream.
class TNXSuppliedBufferOperation : public nx::TNXNotifyOperation {
public:
    explicit TNXSuppliedBufferOperation(IQSDataBuffer buffer) : Buffer(std::move(buffer)) {}
    const IQSDataBuffer Buffer;
};

// Announces a stream of samples: an integer and the sample rate.
class TNXStartSampleRateOperation : public nx::TNXNotifyOperation {
public:
    TNXStartSampleRateOperation(int32_t value, double sampleRate)
        : Value(value), SampleRate(sampleRate) {}
    const int32_t Value;
    const double SampleRate;
};

// Announces an intensity stream; built like a sample-rate announcement.
class TNXStartIntensityOperation : public TNXStartSampleRateOperation {
public:
    using TNXStartSampleRateOperation::TNXStartSampleRateOperation;
};

}  // namespace qs
