// Bytes that differ from the image last read or loaded are drawn in their
// own colour, in the byte cells and the text view, and the corner's tooltip
// counts them.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QImage>

#include "buffers/GridModel.h"
#include "buffers/HexGrid.h"
#include "buffers/MemoryBuffer.h"
#include "ui/HexGridModel.h"
#include "ui/HexGridView.h"

namespace {

class ChangedBytesTest : public ::testing::Test {
protected:
    ChangedBytesTest()
        : flashGrid_(velmora::kFlashGridInitialRows),
          eepromGrid_(velmora::kEepromGridInitialRows),
          model_(flashGrid_, velmora::FlashBuffer),
          view_(velmora::FlashBuffer)
    {
        view_.setModel(&model_);
        velmora::SetUpBuffers(flashGrid_, eepromGrid_);
        view_.resize(560, 200);
    }
    ~ChangedBytesTest() override
    {
        velmora::FlashBuffer.grid = nullptr;
        velmora::EepromBuffer.grid = nullptr;
    }

    void Load(const std::vector<std::uint8_t>& bytes)
    {
        std::memcpy(velmora::FlashBuffer.bytes, bytes.data(), bytes.size());
        velmora::FlashBuffer.loadedLength =
            velmora::FillGrid(velmora::FlashBuffer, static_cast<std::int32_t>(bytes.size()));
    }
    // As the cell editor reports each keystroke.
    void Type(int row, int column, const QString& text)
    {
        const QModelIndex index = model_.index(row, column);
        model_.EditorOpened(index);
        model_.setData(index, text, Qt::EditRole);
    }
    [[nodiscard]] bool Marked(int row, int column) const
    {
        return model_.index(row, column).data(Qt::ForegroundRole).value<QColor>() ==
               QColor(HexGridModel::kChangedByteColour);
    }
    // True when the painted rectangle holds a pixel of the changed colour.
    [[nodiscard]] static bool HasChangedColour(const QImage& image, QRect rect)
    {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                    return true;
            }
        return false;
    }
    [[nodiscard]] QRect CellOnImage(int row, int column) const
    {
        return view_.visualRect(model_.index(row, column)).translated(view_.viewport()->pos());
    }
    [[nodiscard]] QString Tooltip() const { return view_.CornerButton()->toolTip(); }

    velmora::GridModel flashGrid_;
    velmora::GridModel eepromGrid_;
    HexGridModel model_;
    HexGridView view_;
};

TEST_F(ChangedBytesTest, TypedBytesAreMarkedAndCountedUntilTheNextLoad)
{
    Load(std::vector<std::uint8_t>(48, 0x41));
    EXPECT_EQ(Tooltip(), "Changed bytes: 0");
    EXPECT_FALSE(Marked(0, 2));

    Type(0, 2, "5");
    EXPECT_TRUE(Marked(0, 2));
    EXPECT_EQ(Tooltip(), "Changed bytes: 1");
    Type(0, 2, "41");  // typed back to the loaded value
    EXPECT_FALSE(Marked(0, 2));
    EXPECT_EQ(Tooltip(), "Changed bytes: 0");
    Type(1, 15, "'z");
    Type(2, 0, "00");
    EXPECT_TRUE(Marked(1, 15));
    EXPECT_TRUE(Marked(2, 0));
    EXPECT_FALSE(Marked(1, 14));
    EXPECT_FALSE(Marked(1, 16)) << "the text view marks characters, not the cell";
    EXPECT_EQ(Tooltip(), "Changed bytes: 2");

    Load(std::vector<std::uint8_t>(velmora::FlashBuffer.bytes, velmora::FlashBuffer.bytes + 48));
    EXPECT_FALSE(Marked(1, 15));
    EXPECT_EQ(Tooltip(), "Changed bytes: 0");
}

TEST_F(ChangedBytesTest, TheColourIsPaintedInTheCellAndInTheTextView)
{
    Load(std::vector<std::uint8_t>(32, 0x41));
    Type(0, 3, "5A");
    const QImage image = view_.grab().toImage();
    EXPECT_TRUE(HasChangedColour(image, CellOnImage(0, 3)));
    EXPECT_FALSE(HasChangedColour(image, CellOnImage(0, 4)));
    EXPECT_FALSE(HasChangedColour(image, CellOnImage(1, 3)));

    // In the text view only the fourth character of the first row.
    const QRect view = CellOnImage(0, 16);
    const int step = QFontMetrics(view_.font()).horizontalAdvance(QLatin1Char('0'));
    const QRect fourth(view.left() + HexCellDelegate::kTextMargin + 3 * step, view.top(), step, view.height());
    const QRect rest(fourth.right() + 1, view.top(), view.right() - fourth.right(), view.height());
    EXPECT_TRUE(HasChangedColour(image, fourth));
    EXPECT_FALSE(HasChangedColour(image, rest));
    EXPECT_FALSE(HasChangedColour(image, CellOnImage(1, 16)));
}

}  // namespace
