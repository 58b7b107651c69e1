#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QDialog>

#include "fuses/ByteMemory.h"
#include "fuses/LockFuseBits.h"
#include "fuses/LockFuseDialog.h"
#include "ui/ModalRun.h"

class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStatusBar;

// The lock and fuse bits dialog: six groups of eight check boxes, one group
// per one-byte memory, a red note on what a check means, and the hint for
// the bit under the mouse in the status bar. The fuse workflow fills it,
// shows it and writes what changed; the dialog itself never talks to the chip.
class TFormLockFuse : public QDialog, public velmora::LockFuseDialog {
    Q_OBJECT

public:
    static constexpr int kDesignedLeft = 848;
    static constexpr int kDesignedTop = 612;
    static constexpr int kClientWidth = 394;
    static constexpr int kClientHeight = 265;
    static constexpr int kAttentionHeight = 26;
    static constexpr int kGroupHeight = 175;
    static constexpr int kPanelGap = 6;  // between the groups and the button panel
    static constexpr int kPanelHeight = 39;
    static constexpr int kStatusBarHeight = 19;

    explicit TFormLockFuse(QWidget* parent = nullptr);

    // --- velmora::LockFuseDialog ---
    void ResetColumns() override;
    void HideGroup(velmora::ByteMemory memory) override;
    void ShowByteBits(velmora::ByteMemory memory, int value) override;
    void ShowReadOnlyNotice(const std::string& text) override;
    [[nodiscard]] bool ShowModal() override;
    // How ShowModal runs the dialog; the modal loop unless a test answers.
    void SetModalRun(ModalRun run) { run_ = std::move(run); }

    [[nodiscard]] int NextGroupLeft() const { return placement_.NextGroupLeft(); }
    [[nodiscard]] QGroupBox* GroupBox(velmora::ByteMemory memory) const;
    [[nodiscard]] QListWidget* CheckListBox(velmora::ByteMemory memory) const;
    [[nodiscard]] velmora::ByteBits BitStates(velmora::ByteMemory memory) const;
    // The line beside a group's name with the byte's value (plain text).
    [[nodiscard]] QLabel* ValueLabel(velmora::ByteMemory memory) const;
    // That line as plain text: "0xE2", "0xE4 (0xE2)", "not read".
    [[nodiscard]] QString ValueText(velmora::ByteMemory memory) const;

    // The controls, in their designed order.
    QLabel* Label_Attention;
    QGroupBox* GroupBox_Lock;
    QListWidget* CheckListBox_Lock;
    QGroupBox* GroupBox_Lockbits;
    QListWidget* CheckListBox_Lockbits;
    QGroupBox* GroupBox_Fuse;
    QListWidget* CheckListBox_Fuse;
    QGroupBox* GroupBox_EFuse;
    QListWidget* CheckListBox_EFuse;
    QGroupBox* GroupBox_HFuse;
    QListWidget* CheckListBox_HFuse;
    QGroupBox* GroupBox_LFuse;
    QListWidget* CheckListBox_LFuse;
    QFrame* Panel_Buttons;
    QPushButton* Button_Cancel;
    QPushButton* Button_Write;
    QStatusBar* StatusBar1;
    // Not of the design: below the groups, shown only when the bytes shown
    // are not the chip's (read through a boot loader).
    QLabel* Label_Notice;

    // --- handlers ---
    void CheckListBox_LockClickCheck();
    void CheckListBox_LockbitsClickCheck();
    void CheckListBox_FuseClickCheck();
    void CheckListBox_EFuseClickCheck();
    void CheckListBox_HFuseClickCheck();
    void CheckListBox_LFuseClickCheck();
    void CheckListBox_LockMouseMove(const QPoint& position);
    void CheckListBox_LockbitsMouseMove(const QPoint& position);
    void CheckListBox_FuseMouseMove(const QPoint& position);
    void CheckListBox_EFuseMouseMove(const QPoint& position);
    void CheckListBox_HFuseMouseMove(const QPoint& position);
    void CheckListBox_LFuseMouseMove(const QPoint& position);
    void Button_CancelClick();
    void Button_WriteClick();

    // Eight items "bit 7".."bit 0", the group's colour (0x00BBGGRR), and the
    // group cut to a list that shows exactly its items.
    void FillBitItems(QListWidget* list, std::uint32_t colour);
    // The byte the boxes give goes to EditedBytes; WRITE is enabled while
    // any byte differs from what was read.
    void CollectBits(QListWidget* list, velmora::ByteMemory memory);
    // The status bar names the bit under the position (list viewport
    // coordinates), or empties when no item is there.
    void ShowBitHint(QListWidget* list, const QPoint& position, velmora::ByteMemory memory);

    // A click on an item's box or the space key on the selected item: the next
    // state (never back to grayed), then the list's ClickCheck handler. The
    // items of a byte that was not read take none.
    void ToggleItem(velmora::ByteMemory memory, int item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Group {
        QGroupBox* box = nullptr;
        QListWidget* list = nullptr;
        QLabel* value = nullptr;
        int read = -1;  // the value ShowByteBits gave; below 0: not read
        QString valueText;  // the value line as plain text
        void (TFormLockFuse::*clickCheck)() = nullptr;
        void (TFormLockFuse::*mouseMove)(const QPoint&) = nullptr;
    };

    void BuildGroup(velmora::ByteMemory memory, QGroupBox*& box, QListWidget*& list, const char* boxName,
                    const char* listName, void (TFormLockFuse::*clickCheck)(),
                    void (TFormLockFuse::*mouseMove)(const QPoint&));
    void PlaceBelowGroups();
    // The group's value line for the byte its boxes give.
    void ShowValue(velmora::ByteMemory memory, std::uint8_t edited);
    void KeepOnScreen();

    std::array<Group, velmora::kByteMemoryCount> groups_{};
    velmora::GroupPlacement placement_;
    int groupTop_ = kAttentionHeight;
    bool noticeShown_ = false;
    bool shownOnce_ = false;
    ModalRun run_ = ExecModal;
};
