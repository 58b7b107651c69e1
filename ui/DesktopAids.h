#pragma once

class FileDropTarget;
class ItemCompleter;
class PortCompleter;
class TFormMain;
namespace velmora {
class SerialPortSource;
}

// What a desktop user expects around the main window's fixed controls: the
// lists complete what is typed, the ports that exist are offered, a file
// dropped onto a grid names that grid's file, the file boxes show full paths.
// Everything is owned by the window's controls.
struct MainWindowAids {
    ItemCompleter* programmers;
    PortCompleter* ports;
    ItemCompleter* parts;
    FileDropTarget* flashDrop;
    FileDropTarget* eepromDrop;
};

// Attach after the start-up sequence, once the program's folder is the
// current directory (the file boxes' relative names are read there).
MainWindowAids AttachDesktopAids(TFormMain& form, velmora::SerialPortSource& ports);
