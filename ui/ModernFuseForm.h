#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QDialog>

#include "fuses/ModernFuseDialog.h"
#include "fuses/ModernFuseModel.h"
#include "ui/ModalRun.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;

// The fuse dialog of a UPDI or TPI part: one group per fuse memory, named as
// avrdude.conf names it ("bodcfg (fuse1)"), with its value in hex and its
// settings by name (from the installed avrdude), or its bits where the tool
// names none; the lock as a choice. Every edit goes through the model, which
// refuses what was not read; a changed setting is marked at once and its
// group shows "old -> new". The dialog never talks to the chip.
class TFormModernFuses : public QDialog, public velmora::ModernFuseDialog {
    Q_OBJECT

public:
    explicit TFormModernFuses(QWidget* parent = nullptr);

    // --- velmora::ModernFuseDialog ---
    [[nodiscard]] bool ShowModal(velmora::ModernFuseModel& model, const std::string& note) override;
    [[nodiscard]] std::optional<std::string> AskTypedText(const std::string& question) override;

    // How the dialog and its typed question run; the modal loop unless a test answers.
    void SetModalRun(ModalRun run) { run_ = std::move(run); }
    void SetTypedTextRun(ModalRun run) { typedRun_ = std::move(run); }

    // Fills the widgets from the model without showing the dialog (ShowModal
    // does this first; the pictures of the docs use it alone).
    void Fill(velmora::ModernFuseModel& model, const std::string& note);

    // The controls, for tests and pictures. Null where the model has none.
    [[nodiscard]] QGroupBox* FuseGroup(std::size_t fuse) const;
    [[nodiscard]] QLabel* FuseValue(std::size_t fuse) const;
    [[nodiscard]] QComboBox* SettingChoice(std::size_t fuse, std::size_t setting) const;
    [[nodiscard]] QSpinBox* SettingNumber(std::size_t fuse, std::size_t setting) const;
    [[nodiscard]] QLabel* SettingLabel(std::size_t fuse, std::size_t setting) const;
    [[nodiscard]] QCheckBox* BitBox(std::size_t fuse, int bit) const;
    [[nodiscard]] QGroupBox* LockGroup() const { return lockGroup_; }
    [[nodiscard]] QComboBox* LockChoice() const { return lockChoice_; }
    [[nodiscard]] QLabel* LockValue() const { return lockValue_; }
    [[nodiscard]] QLabel* Note() const { return note_; }
    [[nodiscard]] QLabel* Source() const { return source_; }
    [[nodiscard]] QPushButton* WriteButton() const { return write_; }
    [[nodiscard]] QPushButton* CancelButton() const { return cancel_; }

private:
    struct SettingRow {
        QLabel* label = nullptr;
        QComboBox* choice = nullptr;  // named values
        QSpinBox* number = nullptr;   // any number
        std::vector<std::uint32_t> numbers;  // the value of each item of `choice`
    };
    struct FuseWidgets {
        QGroupBox* group = nullptr;
        QLabel* value = nullptr;
        std::vector<SettingRow> settings;
        std::vector<QCheckBox*> bits;  // bit 0 first
    };

    void Clear();
    QGroupBox* BuildFuse(std::size_t index);
    QGroupBox* BuildLock();
    // Shows the model's edited values, marks what changed and enables WRITE.
    void Refresh();

    velmora::ModernFuseModel* model_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* source_ = nullptr;
    QLabel* note_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* groups_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<FuseWidgets> fuses_;
    QGroupBox* lockGroup_ = nullptr;
    QComboBox* lockChoice_ = nullptr;
    QLabel* lockValue_ = nullptr;
    std::vector<velmora::LockChoice> lockChoices_;
    QPushButton* cancel_ = nullptr;
    QPushButton* write_ = nullptr;
    bool refreshing_ = false;
    ModalRun run_ = ExecModal;
    ModalRun typedRun_ = ExecModal;
};
