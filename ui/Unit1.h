#pragma once

#include <QStringDecoder>

#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "app/MainWindowLogic.h"
#include "seams/MainControls.h"
#include "seams/StatusSurface.h"
#include "buffers/GridModel.h"
#include "ui/RadioGroup.h"

class HexGridModel;
class HexGridView;
class TShape;

// The main window. It shows what the logic (velmora::MainWindowLogic) sets through
// the seams and forwards every event to the logic's handler of the same name.
class TFormMain : public QWidget, public velmora::MainControls, public velmora::StatusSurface {
    Q_OBJECT
public:
    TFormMain(velmora::Dialogs& dialogs, velmora::EventLoop& events, velmora::ToolLauncher& launcher,
              QWidget* parent = nullptr);
    ~TFormMain() override;

    // The start-up sequence; false when the tool's files are missing (the
    // message has been shown and the program ends with exit code 1).
    [[nodiscard]] bool FormCreate(const std::string& executablePath);
    [[nodiscard]] velmora::MainWindowLogic& Logic() { return logic_; }

    // --- controls, named as designed ---
    QFrame* Panel_Control;
    QFrame* Panel_Settings;
    QLabel* Label_PgmType;
    QComboBox* ComboBox_PgmType;
    QLabel* Label_Port;
    QComboBox* ComboBox_Port;
    QLabel* Label_McuType;
    QComboBox* ComboBox_McuType;
    QPushButton* Button_AutoDetect;
    QPushButton* Button_McuInfo;
    QPlainTextEdit* Memo_for_txt_load;
    QFrame* Panel_Command;
    QLabel* Label_CommandLine1;
    QLabel* Label_CommandLine2;
    QLabel* Label_AddUserParams;
    QLineEdit* Edit_AddUserParams;
    QPlainTextEdit* Memo_Log;
    QFrame* Panel_DataBuffer;
    QFrame* Panel_ToolBar;
    QPushButton* Button_RdFlash;
    QPushButton* Button_RdEeprom;
    QPushButton* Button_WrFlash;
    QPushButton* Button_WrEeprom;
    TRadioGroup* RadioGroup_ReadFlash;
    TRadioGroup* RadioGroup_ReadEeprom;
    TRadioGroup* RadioGroup_WriteFlash;
    TRadioGroup* RadioGroup_WriteEeprom;
    QPushButton* Button_CalibSig;
    QPushButton* Button_FusesLocks;
    QPushButton* Button_Erase;
    TShape* Shape_Indicator;
    QLabel* Label_FlashFileName;
    QLineEdit* Edit_FlashFileName;
    QPushButton* Button_FlashFile;
    QLabel* Label_EepromFileName;
    QLineEdit* Edit_EepromFileName;
    QPushButton* Button_EepromFile;
    HexGridView* StringGrid_FLASH;
    HexGridView* StringGrid_EEPROM;

    // --- handlers ---
    void ComboBox_PgmTypeChange();
    void ComboBox_PortChange();
    void ComboBox_McuTypeChange();
    void Button_McuInfoClick();
    void Shape_IndicatorMouseUp();
    void Button_AutoDetectClick();
    void Button_RdFlashClick();
    void Button_RdEepromClick();
    void Button_WrFlashClick();
    void Button_WrEepromClick();
    void Button_CalibSigClick();
    void Button_EraseClick();
    void Button_FlashFileClick();
    void Button_EepromFileClick();
    void Button_FusesLocksClick();

    // --- velmora::MainControls ---
    void SetComboItems(velmora::Combo combo, const std::vector<std::string>& items) override;
    int ComboCount(velmora::Combo combo) const override;
    std::string ComboItem(velmora::Combo combo, int index) const override;
    int ComboIndex(velmora::Combo combo) const override;
    void SetComboIndex(velmora::Combo combo, int index) override;
    std::string ComboText(velmora::Combo combo) const override;
    void SetComboText(velmora::Combo combo, const std::string& text) override;
    std::string EditText(velmora::Edit edit) const override;
    void SetEditText(velmora::Edit edit, const std::string& text) override;
    int RadioIndex(velmora::Radio radio) const override;
    std::string LabelCaption(velmora::Label label) const override;
    void SetLabelCaption(velmora::Label label, const std::string& caption) override;
    void ShowAdditionalParameters() override;
    int WindowHeight() const override;
    void SetWindowHeight(int height) override;
    int WindowTop() const override;
    void SetWindowTop(int top) override;

    // --- velmora::StatusSurface ---
    void SetIndicatorFill(velmora::IndicatorColour colour) override;
    velmora::IndicatorColour IndicatorFill() const override;
    void SetIndicatorOutline(velmora::OutlineStyle style) override;
    void Repaint() override;
    void SetCaption(const std::string& caption) override;
    std::string Caption() const override;
    void ClearLog() override;
    void AppendLogLine(const std::string& line) override;
    void AppendLogText(const std::string& text) override;
    std::string LogText() const override;

    // Called when the main window has been closed for good (the About window
    // closes then, which ends the program).
    void SetOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }
    // The session ends: a run stops as a cancel does, then the window closes
    // (from the event loop), whatever the settings write gives.
    void EndSession();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildSettingsPanel();
    void BuildCommandPanel();
    void BuildToolBar();
    void BuildGrids();
    void ConnectCombo(QComboBox* combo, void (TFormMain::*handler)());
    // The bytes an item was given, as the catalog holds them.
    [[nodiscard]] static std::string ItemBytes(const QComboBox* box, int index);
    // After a selection: the box shows its text from the start.
    static void ShowFromStart(QComboBox* box);
    // The same when the box holds a picked item.
    static void ShowPickFromStart(QComboBox* box);
    [[nodiscard]] QComboBox* ComboOf(velmora::Combo combo) const;
    [[nodiscard]] QLineEdit* EditOf(velmora::Edit edit) const;
    [[nodiscard]] QLabel* LabelOf(velmora::Label label) const;
    void FormClose(QCloseEvent* event);

    velmora::GridModel flashGrid_{65};
    velmora::GridModel eepromGrid_{5};
    HexGridModel* flashModel_ = nullptr;
    HexGridModel* eepromModel_ = nullptr;
    std::vector<std::string> logLines_;
    // Keeps a character that a piece of the log cut in two for the next piece.
    QStringDecoder logDecoder_{QStringDecoder::System};
    std::function<void()> onClosed_;
    velmora::MainWindowLogic logic_;
};
