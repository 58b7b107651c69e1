#pragma once

#include <string>
#include <vector>

#include "seams/Dialogs.h"
#include "seams/MainControls.h"
#include "catalog/PartDetails.h"
#include "fuses/ConfigProbe.h"
#include "fuses/ModernFuseDialog.h"
#include "fuses/ModernFuseModel.h"
#include "tool/ChipHistory.h"
#include "tool/Runner.h"

namespace velmora {

// "Fuses / Lock-bits" for a UPDI or TPI part: one run reads every fuse
// memory the part has and its lock; the dialog shows them by name, with the
// settings the installed avrdude names (or their bits and the guard's own
// settings); a change is warned about where it can lock the user out, asked
// about byte by byte ("bodcfg 0x00 -> 0x62"), written in one run (the lock
// last), then read again and shown. Only bytes read in this use are written.
class ModernFuseWorkflow {
public:
    ModernFuseWorkflow(MainControls& controls, Dialogs& dialogs, AvrdudeRunner& runner);

    void SetDialog(ModernFuseDialog* dialog) { dialog_ = dialog; }
    void SetProbe(ConfigProbe* probe) { probe_ = probe; }
    void SetHistory(ChipHistory* history) { history_ = history; }
    [[nodiscard]] bool HasDialog() const { return dialog_ != nullptr; }

    // One use for the part the tool gets (PartId names it to the tool).
    void Run(const PartDetails& part);

    // The exchange file of a memory's read: "velmora-fuse1.tmp".
    [[nodiscard]] static std::string ExchangeFile(const std::string& memory);

private:
    // One run reads every memory of the model; false ends the use (the
    // runner or this has said why).
    [[nodiscard]] bool ReadAll(ModernFuseModel& model);
    // Warnings, the typed name and the question; true to write.
    [[nodiscard]] bool Confirmed(const ModernFuseModel& model, const std::vector<MemoryChange>& changes);
    void Record(const ModernFuseModel& model, bool written, const std::vector<MemoryChange>& changes);

    MainControls& controls_;
    Dialogs& dialogs_;
    AvrdudeRunner& runner_;
    ModernFuseDialog* dialog_ = nullptr;
    ConfigProbe* probe_ = nullptr;
    ChipHistory* history_ = nullptr;
};

}  // namespace velmora
