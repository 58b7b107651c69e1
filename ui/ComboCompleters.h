#pragma once

#include <functional>
#include <vector>

#include <QAbstractListModel>
#include <QCompleter>

#include "seams/SerialPorts.h"

class QComboBox;

// Offers, while the user types into an editable combo box, the box's own
// items that contain the typed text anywhere, ignoring case ("328" offers
// m328, m328p, m328pb). Choosing one selects that item just as a pick from
// the drop-down list does: the same index, then the same change handler.
class ItemCompleter : public QCompleter {
    Q_OBJECT
public:
    ItemCompleter(QComboBox* combo, std::function<void()> picked);

private:
    void Choose(const QModelIndex& index);

    QComboBox* combo_;
    std::function<void()> picked_;
};

// The serial ports that exist, one row each: "/dev/ttyACM0 (Arduino Uno)" to
// read, the bare path to put into the box.
class SerialPortModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows; the model resets only when the ports changed.
    void SetPorts(std::vector<velmora::SerialPortInfo> ports);
    [[nodiscard]] const std::vector<velmora::SerialPortInfo>& Ports() const { return ports_; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    // The role that holds the port's path alone.
    static constexpr int kPathRole = Qt::UserRole + 1;

private:
    std::vector<velmora::SerialPortInfo> ports_;
};

// Offers the serial ports that exist as the user types into the port box.
// The box's own items ("com1", "lpt1", "usb") stay as they are, so a stored
// index keeps its meaning; choosing a port puts its path into the box as if
// typed. The ports are asked for afresh when typing starts, as boards come
// and go.
class PortCompleter : public QCompleter {
    Q_OBJECT
public:
    PortCompleter(QComboBox* combo, velmora::SerialPortSource& ports, std::function<void()> changed);

    [[nodiscard]] QString pathFromIndex(const QModelIndex& index) const override;
    [[nodiscard]] SerialPortModel& Ports() { return model_; }

private:
    void Choose(const QModelIndex& index);

    QComboBox* combo_;
    velmora::SerialPortSource& source_;
    std::function<void()> changed_;
    SerialPortModel model_;
};
