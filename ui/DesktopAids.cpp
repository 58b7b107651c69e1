#include "ui/DesktopAids.h"

#include "ui/ComboCompleters.h"
#include "ui/FileDrop.h"
#include "ui/HexGridView.h"
#include "ui/Unit1.h"

MainWindowAids AttachDesktopAids(TFormMain& form, velmora::SerialPortSource& ports)
{
    MainWindowAids aids{};
    // A chosen completion is a pick from the list: the same change handler.
    aids.programmers = new ItemCompleter(form.ComboBox_PgmType, [&form] { form.ComboBox_PgmTypeChange(); });
    aids.ports = new PortCompleter(form.ComboBox_Port, ports, [&form] { form.ComboBox_PortChange(); });
    aids.parts = new ItemCompleter(form.ComboBox_McuType, [&form] { form.ComboBox_McuTypeChange(); });
    aids.flashDrop = new FileDropTarget(form.StringGrid_FLASH, form.Edit_FlashFileName);
    aids.eepromDrop = new FileDropTarget(form.StringGrid_EEPROM, form.Edit_EepromFileName);
    ShowFullPathAsToolTip(form.Edit_FlashFileName);
    ShowFullPathAsToolTip(form.Edit_EepromFileName);
    return aids;
}
