#include "fuses/ModernFuseWorkflow.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "catalog/Selections.h"
#include "fuses/ModernGuard.h"
#include "tool/TextFile.h"

namespace velmora {

namespace {

// A name from avrdude.conf goes into a -U argument and a file name: only
// the letters, digits and underscores such names are made of.
[[nodiscard]] bool IsPlainName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain)
            return false;
    }
    return true;
}

[[nodiscard]] std::string Names(const std::vector<MemoryChange>& changes)
{
    std::string names;
    for (const MemoryChange& change : changes)
        names += (names.empty() ? "" : ",") + change.name;
    return names;
}

void RemoveExchangeFiles(const std::vector<const ConfMemory*>& memories)
{
    for (const ConfMemory* memory : memories)
        std::remove(ModernFuseWorkflow::ExchangeFile(memory->name).c_str());
}

}  // namespace

ModernFuseWorkflow::ModernFuseWorkflow(MainControls& controls, Dialogs& dialogs, AvrdudeRunner& runner)
    : controls_(controls), dialogs_(dialogs), runner_(runner)
{
}

std::string ModernFuseWorkflow::ExchangeFile(const std::string& memory) { return "velmora-" + memory + ".tmp"; }

bool ModernFuseWorkflow::ReadAll(ModernFuseModel& model)
{
    std::vector<const ConfMemory*> memories = model.Memories();
    std::erase_if(memories, [](const ConfMemory* memory) { return !IsPlainName(memory->name); });
    // Every file is removed before the run that is to fill it, and after it:
    // a memory the tool does not read must not be given an earlier value.
    RemoveExchangeFiles(memories);
    std::string arguments;
    for (const ConfMemory* memory : memories)
        arguments += "-U " + memory->name + ":r:" + ExchangeFile(memory->name) + ":h ";
    for (const ConfMemory* memory : model.Memories())
        model.SetRead(memory->name, std::nullopt);
    if (memories.empty())
        return false;

    controls_.SetLabelCaption(Label::CommandLine2, arguments);
    if (!runner_.RunAvrdude("Read fuses and lock")) {
        RemoveExchangeFiles(memories);
        return false;
    }
    for (const ConfMemory* memory : memories) {
        const std::string file = ExchangeFile(memory->name);
        const std::optional<std::string> text = LoadTextFile(file);
        std::remove(file.c_str());
        // No file: the tool passed the memory over ("memory not defined for
        // part"); it stays unread and is never written.
        if (!text)
            continue;
        const std::optional<std::uint32_t> value = ParseByteList(*text, memory->size);
        if (!value) {
            RemoveExchangeFiles(memories);
            for (const ConfMemory* other : model.Memories())
                model.SetRead(other->name, std::nullopt);
            dialogs_.ShowMessage("The tool's answer for " + memory->CommonName() + " (\"" +
                                 text->substr(0, text->find('\n')) + "\") is not a value of " +
                                 std::to_string(memory->size) + (memory->size == 1 ? " byte" : " bytes") +
                                 ": nothing is shown.");
            return false;
        }
        model.SetRead(memory->name, value);
    }
    if (!model.AnyRead()) {
        dialogs_.ShowMessage("The tool read no fuse or lock byte of " + model.PartDesc() + ".");
        return false;
    }
    Record(model, false, {});
    return true;
}

bool ModernFuseWorkflow::Confirmed(const ModernFuseModel& model, const std::vector<MemoryChange>& changes)
{
    const std::vector<GuardWarning> warnings = ModernGuardWarnings(model);
    if (!warnings.empty()) {
        // A warning, not a question: No is its default and its Escape, so a
        // reflex Return never writes a byte that can lock the chip.
        if (!dialogs_.AskWarning(ModernWarningText(warnings)))
            return false;
        const bool typed = std::any_of(warnings.begin(), warnings.end(),
                                       [](const GuardWarning& warning) { return warning.nameMustBeTyped; });
        if (typed) {
            const std::optional<std::string> name = dialog_->AskTypedText(TypeNameQuestion(model, warnings));
            if (!name)
                return false;
            if (!TypedNameMatches(model, *name)) {
                dialogs_.ShowMessage("\"" + *name + "\" is not the part's name, " + model.PartDesc() +
                                     ": nothing was written.");
                return false;
            }
        }
    }
    std::string question = "Write " + Names(changes) + " to chip.\n";
    for (const MemoryChange& change : changes)
        question += change.Text() + "\n";
    return dialogs_.AskYesNo(question + "Are you sure?");
}

void ModernFuseWorkflow::Record(const ModernFuseModel& model, bool written, const std::vector<MemoryChange>& changes)
{
    if (history_ == nullptr)
        return;
    std::string text;
    std::int64_t count = 0;
    if (written) {
        for (const MemoryChange& change : changes) {
            text += change.memory + ": " + HexValue(change.after, change.size) + "\n";
            count += change.size;
        }
    } else {
        for (const ModernFuse& fuse : model.Fuses()) {
            if (fuse.read) {
                text += fuse.memory.name + ": " + HexValue(*fuse.read, fuse.memory.size) + "\n";
                count += fuse.memory.size;
            }
        }
        if (model.Lock() && model.Lock()->read) {
            text += model.Lock()->memory.name + ": " + HexValue(*model.Lock()->read, model.Lock()->memory.size) + "\n";
            count += model.Lock()->memory.size;
        }
    }
    (void)history_->RecordBytes(PartId, written, text, count);
}

void ModernFuseWorkflow::Run(const PartDetails& part)
{
    if (dialog_ == nullptr)
        return;
    static const ConfigScript kNoSettings;
    const ConfigScript& settings = probe_ != nullptr ? probe_->SettingsFor(PartId) : kNoSettings;
    // A cancel during the probe (the indicator's click, the window's close)
    // ends the use before any chip run.
    if (probe_ != nullptr && probe_->Cancelled())
        return;
    ModernFuseModel model(part, settings);
    if (model.Memories().empty())
        return;
    if (!ReadAll(model))
        return;

    std::string note;
    for (;;) {
        if (!dialog_->ShowModal(model, note))
            return;
        const std::vector<MemoryChange> changes = model.Changes();
        if (changes.empty() || !Confirmed(model, changes))
            return;

        std::string arguments;
        for (const MemoryChange& change : changes)
            arguments += (arguments.empty() ? "" : " ") + change.WriteArgument();
        controls_.SetLabelCaption(Label::CommandLine2, arguments);
        if (!runner_.RunAvrdude("Write " + Names(changes) + " to chip"))
            return;
        Record(model, true, changes);

        // What the chip holds now is what the dialog shows next.
        if (!ReadAll(model))
            return;
        note = "Written and read again:";
        for (const MemoryChange& change : changes) {
            std::optional<std::uint32_t> now;
            for (const ModernFuse& fuse : model.Fuses())
                if (fuse.memory.name == change.memory)
                    now = fuse.read;
            if (model.Lock() && model.Lock()->memory.name == change.memory)
                now = model.Lock()->read;
            note += " " + change.name + " " + (now ? HexValue(*now, change.size) : std::string("not read"));
            if (now && *now != change.after)
                note += " (written " + HexValue(change.after, change.size) + ")";
            note += ";";
        }
        note.back() = '.';
    }
}

}  // namespace velmora
