#pragma once

namespace velmora {

// Sets a busy flag for as long as it lives and clears it however the scope
// ends (return, early exit, exception), so that a flag that guards against a
// second operation started from an event inside the first can never stay set.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
};

}  // namespace velmora
