// Every button picture has a coloured normal state and a grey disabled state.

#include <QImage>
#include <QtTest>

#include "gui/Icons.h"

namespace icons = zib::gui::icons;

// Renders each icon of a table in its normal and disabled modes at three sizes and compares the
// two images by counting pixels. No reference pictures are stored, so an icon can be redrawn
// without touching the test, as long as the greyed version keeps as many drawn pixels as the
// normal one.
class IconsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this table with the test of the same name without "_data"; a new icon needs
    // only a new row here.
    void normalAndGreyedStates_data() {
        QTest::addColumn<QIcon>("icon");
        QTest::newRow("pencil") << icons::Pencil();
        QTest::newRow("red arrow left") << icons::RedArrowLeft();
        QTest::newRow("red arrow right") << icons::RedArrowRight();
        QTest::newRow("sheet with red arrow") << icons::SheetWithRedArrow();
        QTest::newRow("red check") << icons::RedCheck();
        QTest::newRow("blue arrowhead left") << icons::BlueArrowheadLeft();
        QTest::newRow("blue arrowhead right") << icons::BlueArrowheadRight();
        QTest::newRow("red cross") << icons::RedCross();
        QTest::newRow("magnifying glass") << icons::MagnifyingGlass();
        QTest::newRow("speaker with check") << icons::SpeakerWithCheck();
        QTest::newRow("application") << icons::Application();
    }
    void normalAndGreyedStates() {
        QFETCH(QIcon, icon);
        for (int size : {15, 16, 32}) {
            const QImage normal = icon.pixmap(size, size, QIcon::Normal).toImage();
            const QImage greyed = icon.pixmap(size, size, QIcon::Disabled).toImage();
            QVERIFY(!normal.isNull() && !greyed.isNull());
            // Only pixels with alpha above 128 count, which leaves out faint smoothed edges;
            // coloured is therefore never larger than drawn.
            int drawn = 0, coloured = 0, grey = 0;
            for (int y = 0; y < normal.height(); ++y) {
                for (int x = 0; x < normal.width(); ++x) {
                    const QRgb n = normal.pixel(x, y);
                    const QRgb g = greyed.pixel(x, y);
                    if (qAlpha(n) > 128) ++drawn;
                    if (qAlpha(n) > 128 && (qRed(n) != qGreen(n) || qGreen(n) != qBlue(n)))
                        ++coloured;
                    if (qAlpha(g) > 128 && qRed(g) == qGreen(g) && qGreen(g) == qBlue(g)) ++grey;
                }
            }
            QVERIFY2(drawn > size, "the picture is drawn");
            QVERIFY2(coloured > 0, "the normal picture has colour");
            // A greyed pixel that keeps some colour, or fades to alpha 128 or less, makes grey
            // fall below drawn.
            QCOMPARE(grey, drawn);  // the greyed one has the same shape, all grey
        }
    }
};

QTEST_MAIN(IconsTest)
#include "IconsTest.moc"
