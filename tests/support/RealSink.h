// A real-valued input for tests: records every operation that reaches it and
// a copy of every block, and logs its channel number into a shared list so
// that the order of deliveries across several sinks shows.
#pragma once

#include <vector>

#include "required/Quasent.h"
#include "required/Vcl.h"

namespace kvtest {

class TRealSink : public kv::TComponent {
public:
    explicit TRealSink(int channel)
        : TComponent(nullptr),
          Channel(channel),
          In(new kv::TQSNXComboRealSinkPin(
              this,
              [this](kv::TNXPin*, void*, const kv::INXNotifyOperation& op, kv::TNXNotifyState) {
                  Operations.push_back(op);
                  if (auto* s = kv::OperationAs<kv::TNXSuppliedBufferOperation>(op)) {
                      const double* p = static_cast<const double*>(s->Buffer->Read());
                      Blocks.emplace_back(p, p + s->Buffer->GetSize() / sizeof(double));
                      if (Log) Log->push_back(Channel);
                  }
                  return kv::TNXNotifyResult{};
              })) {}
    ~TRealSink() override { TObject::Free(In); }
    int Channel;
    kv::TQSNXComboRealSinkPin* In;
    std::vector<kv::INXNotifyOperation> Operations;
    std::vector<std::vector<double>> Blocks;
    std::vector<int>* Log = nullptr;
};

}  // namespace kvtest
