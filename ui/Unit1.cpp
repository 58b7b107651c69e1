#include "ui/Unit1.h"

#include <limits>

#include <QCloseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "buffers/MemoryBuffer.h"
#include "ui/ByteText.h"
#include "ui/ChipHistoryMenu.h"
#include "ui/Fonts.h"
#include "ui/HexGridModel.h"
#include "ui/HexGridView.h"
#include "ui/QtDialogs.h"
#include "ui/Shape.h"

namespace {

constexpr int kDesignWidth = 708;
constexpr int kDesignHeight = 517;
constexpr int kDesignLeft = 191;
constexpr int kMinimumHeight = 344;

QFrame* MakePanel(const char* name, QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    return panel;
}

template <typename Widget>
Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* MakeButton(const char* name, const char* caption, QWidget* parent, QRect geometry, bool bold = false)
{
    auto* button = Named(new QPushButton(QString::fromLatin1(caption), parent), name);
    button->setGeometry(geometry);
    if (bold) {
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
    }
    return button;
}

QLabel* MakeLabel(const char* name, const char* caption, QWidget* parent, QPoint position)
{
    auto* label = Named(new QLabel(QString::fromLatin1(caption), parent), name);
    label->move(position);
    label->adjustSize();
    return label;
}

// A line edit cuts its text at 32,767 characters by default, silently, and
// the cut text would then be saved: the boxes that hold settings take any
// length.
constexpr int kUnlimitedText = std::numeric_limits<int>::max();

QLineEdit* MakeSettingsEdit(const char* name, QWidget* parent)
{
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setMaxLength(kUnlimitedText);
    return edit;
}

QComboBox* MakeCombo(const char* name, const char* hint, QWidget* parent, QRect geometry)
{
    auto* combo = Named(new QComboBox(parent), name);
    combo->setEditable(true);
    combo->lineEdit()->setMaxLength(kUnlimitedText);
    // The user may type any text; it is taken as typed, never completed or added to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    // That holds also for a text equal to an item's: the box's own matching
    // on Return and at the end of editing would select that item (in any
    // letter case, putting the item's text in place of the typed one).
    QObject::disconnect(combo->lineEdit(), &QLineEdit::returnPressed, combo, nullptr);
    QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
    combo->setMaxVisibleItems(24);
    combo->setToolTip(QString::fromLatin1(hint));
    combo->setGeometry(geometry);
    return combo;
}

}  // namespace

TFormMain::TFormMain(velmora::Dialogs& dialogs, velmora::EventLoop& events, velmora::ToolLauncher& launcher,
                     QWidget* parent)
    : QWidget(parent), logic_(*this, *this, dialogs, events, launcher)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QString::fromLatin1(velmora::kMainCaption));
    setFont(VelmoraUiFont());
    setMinimumSize(kDesignWidth, kMinimumHeight);
    setGeometry(kDesignLeft, 0, kDesignWidth, kDesignHeight);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    Panel_Control = MakePanel("Panel_Control", this);
    Panel_Control->setFixedWidth(233);
    auto* controlLayout = new QVBoxLayout(Panel_Control);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    controlLayout->setSpacing(0);
    BuildSettingsPanel();
    BuildCommandPanel();
    Memo_Log = Named(new QPlainTextEdit(Panel_Control), "Memo_Log");
    Memo_Log->setReadOnly(true);
    // A log of megabytes is appended piece by piece; nothing is ever undone.
    Memo_Log->setUndoRedoEnabled(false);
    // The panel is narrow and the tool's lines are long: wrap them.
    Memo_Log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    controlLayout->addWidget(Panel_Settings);
    controlLayout->addWidget(Panel_Command);
    controlLayout->addWidget(Memo_Log, 1);

    Panel_DataBuffer = MakePanel("Panel_DataBuffer", this);
    auto* dataLayout = new QVBoxLayout(Panel_DataBuffer);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    dataLayout->setSpacing(0);
    BuildToolBar();
    BuildGrids();
    dataLayout->addWidget(Panel_ToolBar);
    dataLayout->addWidget(StringGrid_FLASH, 1);
    dataLayout->addWidget(StringGrid_EEPROM);

    root->addWidget(Panel_Control);
    root->addWidget(Panel_DataBuffer, 1);

    logic_.SetCloseWindow([this] { close(); });
}

TFormMain::~TFormMain()
{
    // The models observe the grids, which are members and die before the
    // window's children: the views and models go first.
    delete StringGrid_FLASH;
    delete StringGrid_EEPROM;
    delete flashModel_;
    delete eepromModel_;
}

void TFormMain::BuildSettingsPanel()
{
    Panel_Settings = MakePanel("Panel_Settings", Panel_Control);
    Panel_Settings->setFixedHeight(152);
    Label_PgmType = MakeLabel("Label_PgmType", "Programmer", Panel_Settings, {8, 4});
    ComboBox_PgmType = MakeCombo("ComboBox_PgmType", "Select your programmer type, e.g. ponyser or usbasp",
                                 Panel_Settings, {8, 19, 217, 22});
    Label_Port = MakeLabel("Label_Port", "Port:", Panel_Settings, {8, 45});
    ComboBox_Port =
        MakeCombo("ComboBox_Port", "Select programmer port, e.g. com1 or lpt1", Panel_Settings, {8, 60, 130, 22});
    ComboBox_Port->addItems({QStringLiteral("com1"), QStringLiteral("lpt1"), QStringLiteral("usb")});
    Button_AutoDetect = MakeButton("Button_AutoDetect", "AutoDetect", Panel_Settings, {145, 59, 80, 24});
    Label_McuType = MakeLabel("Label_McuType", "Microcontroller", Panel_Settings, {8, 88});
    ComboBox_McuType = MakeCombo("ComboBox_McuType", "Choose your microcontroller, e.g. ATtiny24A or ATmega168A",
                                 Panel_Settings, {8, 103, 189, 22});
    Button_McuInfo = MakeButton("Button_McuInfo", "?", Panel_Settings, {201, 102, 24, 24}, true);
    Memo_for_txt_load = Named(new QPlainTextEdit(Panel_Settings), "Memo_for_txt_load");
    Memo_for_txt_load->setVisible(false);

    ConnectCombo(ComboBox_PgmType, &TFormMain::ComboBox_PgmTypeChange);
    ConnectCombo(ComboBox_Port, &TFormMain::ComboBox_PortChange);
    ConnectCombo(ComboBox_McuType, &TFormMain::ComboBox_McuTypeChange);
    connect(Button_AutoDetect, &QPushButton::clicked, this, &TFormMain::Button_AutoDetectClick);
    connect(Button_McuInfo, &QPushButton::clicked, this, &TFormMain::Button_McuInfoClick);
}

void TFormMain::BuildCommandPanel()
{
    Panel_Command = MakePanel("Panel_Command", Panel_Control);
    Panel_Command->setFixedHeight(44);
    Label_CommandLine1 = MakeLabel("Label_CommandLine1", ".", Panel_Command, {8, 0});
    Label_CommandLine1->setVisible(false);
    Label_CommandLine2 = MakeLabel("Label_CommandLine2", ".", Panel_Command, {8, 0});
    Label_CommandLine2->setVisible(false);
    Label_AddUserParams = MakeLabel("Label_AddUserParams", "Additional parameters (if any):", Panel_Command, {8, 3});
    Label_AddUserParams->setVisible(false);
    Edit_AddUserParams = MakeSettingsEdit("Edit_AddUserParams", Panel_Command);
    Edit_AddUserParams->setGeometry(8, 18, 217, 21);
    Edit_AddUserParams->setVisible(false);
}

void TFormMain::BuildToolBar()
{
    Panel_ToolBar = MakePanel("Panel_ToolBar", Panel_DataBuffer);
    Panel_ToolBar->setFixedHeight(106);

    const QStringList readItems = {QStringLiteral("from File"), QStringLiteral("from Chip")};
    const QStringList writeItems = {QStringLiteral("to Chip"), QStringLiteral("to File")};
    struct Column {
        QPushButton** button;
        const char* buttonName;
        const char* caption;
        TRadioGroup** group;
        const char* groupName;
        const QStringList* items;
    };
    const Column columns[] = {
        {&Button_RdFlash, "Button_RdFlash", "Read Flash", &RadioGroup_ReadFlash, "RadioGroup_ReadFlash", &readItems},
        {&Button_WrFlash, "Button_WrFlash", "Write Flash", &RadioGroup_WriteFlash, "RadioGroup_WriteFlash",
         &writeItems},
        {&Button_RdEeprom, "Button_RdEeprom", "Read Eeprom", &RadioGroup_ReadEeprom, "RadioGroup_ReadEeprom",
         &readItems},
        {&Button_WrEeprom, "Button_WrEeprom", "Write Eeprom", &RadioGroup_WriteEeprom, "RadioGroup_WriteEeprom",
         &writeItems},
    };
    constexpr int kColumnWidth = 88;
    int left = 4;
    for (const Column& column : columns) {
        *column.button = MakeButton(column.buttonName, column.caption, Panel_ToolBar, {left, 4, kColumnWidth, 24});
        *column.group = Named(new TRadioGroup(*column.items, Panel_ToolBar), column.groupName);
        (*column.group)->setGeometry(left, 29, kColumnWidth, 44);
        left += kColumnWidth + 2;
    }
    Button_CalibSig = MakeButton("Button_CalibSig", "Calibr.and Signat.", Panel_ToolBar, {left + 2, 4, 104, 24});
    Button_FusesLocks = MakeButton("Button_FusesLocks", "Fuses / Lock-bits", Panel_ToolBar, {left + 2, 30, 104, 24});
    Button_Erase = MakeButton("Button_Erase", "Erase Chip", Panel_ToolBar, {left + 2, 56, 80, 24});
    Shape_Indicator = Named(new TShape(Panel_ToolBar), "Shape_Indicator");
    Shape_Indicator->move(left + 88, 58);

    // The file row: each edit box starts right after its label, whatever the
    // font makes of the label's width, and both share what is left.
    constexpr int kRowTop = 79;
    constexpr int kBrowseWidth = 24;
    constexpr int kRight = 470;
    Label_FlashFileName = MakeLabel("Label_FlashFileName", "Flash file:", Panel_ToolBar, {4, kRowTop + 3});
    Label_EepromFileName = MakeLabel("Label_EepromFileName", "Eeprom file:", Panel_ToolBar, {0, kRowTop + 3});
    const int editWidth = (kRight - 4 - Label_FlashFileName->width() - Label_EepromFileName->width() -
                           2 * (3 + 1 + kBrowseWidth) - 8) / 2;
    int x = 4 + Label_FlashFileName->width() + 3;
    Edit_FlashFileName = MakeSettingsEdit("Edit_FlashFileName", Panel_ToolBar);
    Edit_FlashFileName->setGeometry(x, kRowTop, editWidth, 22);
    x += editWidth + 1;
    Button_FlashFile = MakeButton("Button_FlashFile", "...", Panel_ToolBar, {x, kRowTop, kBrowseWidth, 22}, true);
    x += kBrowseWidth + 8;
    Label_EepromFileName->move(x, kRowTop + 3);
    x += Label_EepromFileName->width() + 3;
    Edit_EepromFileName = MakeSettingsEdit("Edit_EepromFileName", Panel_ToolBar);
    Edit_EepromFileName->setGeometry(x, kRowTop, editWidth, 22);
    x += editWidth + 1;
    Button_EepromFile = MakeButton("Button_EepromFile", "...", Panel_ToolBar, {x, kRowTop, kBrowseWidth, 22}, true);

    connect(Button_RdFlash, &QPushButton::clicked, this, &TFormMain::Button_RdFlashClick);
    connect(Button_RdEeprom, &QPushButton::clicked, this, &TFormMain::Button_RdEepromClick);
    connect(Button_WrFlash, &QPushButton::clicked, this, &TFormMain::Button_WrFlashClick);
    connect(Button_WrEeprom, &QPushButton::clicked, this, &TFormMain::Button_WrEepromClick);
    connect(Button_CalibSig, &QPushButton::clicked, this, &TFormMain::Button_CalibSigClick);
    connect(Button_FusesLocks, &QPushButton::clicked, this, &TFormMain::Button_FusesLocksClick);
    connect(Button_Erase, &QPushButton::clicked, this, &TFormMain::Button_EraseClick);
    connect(Button_FlashFile, &QPushButton::clicked, this, &TFormMain::Button_FlashFileClick);
    connect(Button_EepromFile, &QPushButton::clicked, this, &TFormMain::Button_EepromFileClick);
    connect(Shape_Indicator, &TShape::mouseUp, this, &TFormMain::Shape_IndicatorMouseUp);
}

void TFormMain::BuildGrids()
{
    flashModel_ = new HexGridModel(flashGrid_, velmora::FlashBuffer, this);
    eepromModel_ = new HexGridModel(eepromGrid_, velmora::EepromBuffer, this);
    StringGrid_FLASH = Named(new HexGridView(velmora::FlashBuffer, Panel_DataBuffer), "StringGrid_FLASH");
    StringGrid_FLASH->setModel(flashModel_);
    StringGrid_EEPROM = Named(new HexGridView(velmora::EepromBuffer, Panel_DataBuffer), "StringGrid_EEPROM");
    StringGrid_EEPROM->setModel(eepromModel_);
    StringGrid_EEPROM->setFixedHeight(106);
    new ChipHistoryMenu(StringGrid_FLASH, logic_);
    new ChipHistoryMenu(StringGrid_EEPROM, logic_);
}

void TFormMain::ConnectCombo(QComboBox* combo, void (TFormMain::*handler)())
{
    // A picked item and every keystroke are changes. Typing clears the list
    // selection, so the typed text is what counts.
    connect(combo, qOverload<int>(&QComboBox::activated), this, handler);
    connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, combo, handler](const QString& text) {
        if (combo->currentIndex() >= 0) {
            // The text the user changes came from the item: it keeps the item's encoding.
            SetTextOrigin(combo->lineEdit(), ItemBytes(combo, combo->currentIndex()));
            QSignalBlocker block(combo);
            int cursor = combo->lineEdit()->cursorPosition();
            combo->setCurrentIndex(-1);
            combo->setEditText(text);
            combo->lineEdit()->setCursorPosition(cursor);
        }
        (this->*handler)();
    });
}

bool TFormMain::FormCreate(const std::string& executablePath)
{
    return logic_.FormCreate(executablePath, flashGrid_, eepromGrid_);
}

// --- handlers: the logic decides, the window only forwards ---

// A pick from the list, by the list or by a completion, shows the item from its start.
void TFormMain::ComboBox_PgmTypeChange()
{
    ShowPickFromStart(ComboBox_PgmType);
    logic_.ComboBox_PgmTypeChange();
}
void TFormMain::ComboBox_PortChange()
{
    ShowPickFromStart(ComboBox_Port);
    logic_.ComboBox_PortChange();
}
void TFormMain::ComboBox_McuTypeChange()
{
    ShowPickFromStart(ComboBox_McuType);
    logic_.ComboBox_McuTypeChange();
}
void TFormMain::Button_McuInfoClick() { logic_.Button_McuInfoClick(); }
void TFormMain::Shape_IndicatorMouseUp() { logic_.Shape_IndicatorMouseUp(); }
void TFormMain::Button_AutoDetectClick() { logic_.Button_AutoDetectClick(); }
void TFormMain::Button_RdFlashClick() { logic_.Button_RdFlashClick(); }
void TFormMain::Button_RdEepromClick() { logic_.Button_RdEepromClick(); }
void TFormMain::Button_WrFlashClick() { logic_.Button_WrFlashClick(); }
void TFormMain::Button_WrEepromClick() { logic_.Button_WrEepromClick(); }
void TFormMain::Button_CalibSigClick() { logic_.Button_CalibSigClick(); }
void TFormMain::Button_EraseClick() { logic_.Button_EraseClick(); }
void TFormMain::Button_FlashFileClick() { logic_.Button_FlashFileClick(); }
void TFormMain::Button_EepromFileClick() { logic_.Button_EepromFileClick(); }
void TFormMain::Button_FusesLocksClick() { logic_.Button_FusesLocksClick(); }

void TFormMain::closeEvent(QCloseEvent* event) { FormClose(event); }

void TFormMain::EndSession()
{
    logic_.EndSession();
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFormMain::FormClose(QCloseEvent* event)
{
    // A close asked for during a run cancels the run; the window closes when it has ended.
    if (logic_.DeferCloseIfBusy()) {
        event->ignore();
        return;
    }
    if (!logic_.FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    if (onClosed_)
        onClosed_();
}

// --- velmora::MainControls ---

QComboBox* TFormMain::ComboOf(velmora::Combo combo) const
{
    switch (combo) {
    case velmora::Combo::PgmType: return ComboBox_PgmType;
    case velmora::Combo::Port: return ComboBox_Port;
    case velmora::Combo::McuType: break;
    }
    return ComboBox_McuType;
}

QLineEdit* TFormMain::EditOf(velmora::Edit edit) const
{
    switch (edit) {
    case velmora::Edit::AddUserParams: return Edit_AddUserParams;
    case velmora::Edit::FlashFileName: return Edit_FlashFileName;
    case velmora::Edit::EepromFileName: break;
    }
    return Edit_EepromFileName;
}

QLabel* TFormMain::LabelOf(velmora::Label label) const
{
    switch (label) {
    case velmora::Label::PgmType: return Label_PgmType;
    case velmora::Label::McuType: return Label_McuType;
    case velmora::Label::CommandLine1: return Label_CommandLine1;
    case velmora::Label::CommandLine2: break;
    }
    return Label_CommandLine2;
}

void TFormMain::SetComboItems(velmora::Combo combo, const std::vector<std::string>& items)
{
    QComboBox* box = ComboOf(combo);
    QSignalBlocker block(box);
    box->clear();
    // Each item keeps the catalog's bytes beside the text it shows.
    for (const std::string& item : items)
        box->addItem(ShownText(item), QByteArray(item.data(), static_cast<qsizetype>(item.size())));
    box->setCurrentIndex(-1);
    SetTextOrigin(box->lineEdit(), {});
    box->setEditText(QString());
}

std::string TFormMain::ItemBytes(const QComboBox* box, int index)
{
    // Items added as plain texts (the ports) have no bytes of their own.
    const QVariant bytes = box->itemData(index, Qt::UserRole);
    return bytes.isValid() ? bytes.toByteArray().toStdString() : TextOf(box->itemText(index));
}

void TFormMain::ShowPickFromStart(QComboBox* box)
{
    // Typing leaves no item selected; the typed text keeps its cursor.
    const int index = box->currentIndex();
    if (index >= 0 && box->currentText() == box->itemText(index))
        ShowFromStart(box);
}

void TFormMain::ShowFromStart(QComboBox* box)
{
    // A long item ("id (description)") would show its end, the id cut off:
    // the id the tool gets stays in sight.
    if (box->currentIndex() >= 0)
        SetTextOrigin(box->lineEdit(), ItemBytes(box, box->currentIndex()));
    box->lineEdit()->setCursorPosition(0);
}

int TFormMain::ComboCount(velmora::Combo combo) const { return ComboOf(combo)->count(); }

std::string TFormMain::ComboItem(velmora::Combo combo, int index) const
{
    return ItemBytes(ComboOf(combo), index);
}

int TFormMain::ComboIndex(velmora::Combo combo) const { return ComboOf(combo)->currentIndex(); }

void TFormMain::SetComboIndex(velmora::Combo combo, int index)
{
    QComboBox* box = ComboOf(combo);
    QSignalBlocker block(box);
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
    ShowFromStart(box);
}

std::string TFormMain::ComboText(velmora::Combo combo) const
{
    const QComboBox* box = ComboOf(combo);
    const int index = box->currentIndex();
    if (index >= 0 && box->currentText() == box->itemText(index))
        return ItemBytes(box, index);
    return BytesOfText(box->currentText(), TextOrigin(box->lineEdit()));
}

void TFormMain::SetComboText(velmora::Combo combo, const std::string& text)
{
    QComboBox* box = ComboOf(combo);
    QSignalBlocker block(box);
    box->setCurrentIndex(-1);
    SetTextOrigin(box->lineEdit(), text);
    box->setEditText(ShownText(text));
    ShowFromStart(box);
}

std::string TFormMain::EditText(velmora::Edit edit) const
{
    const QLineEdit* box = EditOf(edit);
    return BytesOfText(box->text(), TextOrigin(box));
}

void TFormMain::SetEditText(velmora::Edit edit, const std::string& text)
{
    QLineEdit* box = EditOf(edit);
    SetTextOrigin(box, text);
    box->setText(ShownText(text));
}

int TFormMain::RadioIndex(velmora::Radio radio) const
{
    switch (radio) {
    case velmora::Radio::ReadFlash: return RadioGroup_ReadFlash->ItemIndex();
    case velmora::Radio::ReadEeprom: return RadioGroup_ReadEeprom->ItemIndex();
    case velmora::Radio::WriteFlash: return RadioGroup_WriteFlash->ItemIndex();
    case velmora::Radio::WriteEeprom: break;
    }
    return RadioGroup_WriteEeprom->ItemIndex();
}

// The command line the tool is started with is read back from its label.
std::string TFormMain::LabelCaption(velmora::Label label) const
{
    const QLabel* source = LabelOf(label);
    return BytesOfText(source->text(), TextOrigin(source));
}

void TFormMain::SetLabelCaption(velmora::Label label, const std::string& caption)
{
    QLabel* target = LabelOf(label);
    SetTextOrigin(target, caption);
    target->setText(ShownText(caption));
    target->adjustSize();
}

void TFormMain::ShowAdditionalParameters()
{
    Label_AddUserParams->setVisible(true);
    Edit_AddUserParams->setVisible(true);
    Edit_AddUserParams->setToolTip(QStringLiteral("for example:  -B 57600 -F"));
    Edit_AddUserParams->setPlaceholderText(QStringLiteral("for example:  -B 57600 -F"));
}

// The window system adds its frame only once the window is shown, so the
// stored height is the window's own height.
int TFormMain::WindowHeight() const { return height(); }
void TFormMain::SetWindowHeight(int height) { resize(kDesignWidth, std::max(height, kMinimumHeight)); }
int TFormMain::WindowTop() const { return y(); }
void TFormMain::SetWindowTop(int top) { move(kDesignLeft, top); }

// --- velmora::StatusSurface ---

void TFormMain::SetIndicatorFill(velmora::IndicatorColour colour) { Shape_Indicator->SetFill(colour); }
velmora::IndicatorColour TFormMain::IndicatorFill() const { return Shape_Indicator->Fill(); }
void TFormMain::SetIndicatorOutline(velmora::OutlineStyle style) { Shape_Indicator->SetOutline(style); }
// A synchronous paint of the whole window costs milliseconds on a virtual
// display, twice a pass; the 20 by 20 indicator is what must show at once.
void TFormMain::Repaint() { Shape_Indicator->repaint(); }
void TFormMain::SetCaption(const std::string& caption)
{
    SetTextOrigin(this, caption);
    setWindowTitle(ShownText(caption));
}
std::string TFormMain::Caption() const { return BytesOfText(windowTitle(), TextOrigin(this)); }

void TFormMain::ClearLog()
{
    logLines_.clear();
    logDecoder_.resetState();
    Memo_Log->clear();
}

void TFormMain::AppendLogLine(const std::string& line)
{
    logLines_.push_back(line);
    Memo_Log->appendPlainText(QtText(line));
}

void TFormMain::AppendLogText(const std::string& text)
{
    if (logLines_.empty())
        logLines_.emplace_back();
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        logLines_.back().append(text, start, end - start);
        logLines_.emplace_back();
    }
    logLines_.back().append(text, start, std::string::npos);

    // Inserted at the end through a cursor, so the cost is that of the new
    // text; the view follows the end only when it was showing it.
    QScrollBar* bar = Memo_Log->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(Memo_Log->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(logDecoder_(QByteArrayView(text.data(), static_cast<qsizetype>(text.size()))));
    if (atEnd)
        bar->setValue(bar->maximum());
}

std::string TFormMain::LogText() const
{
    // The memo's own text would lose an empty first line; the lines as appended are exact.
    std::string text;
    for (std::size_t i = 0; i < logLines_.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += logLines_[i];
    }
    return text;
}
