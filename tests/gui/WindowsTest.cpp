// Rules every window of the program keeps: captions that fit their buttons, dialogs that
// Escape does not close, fields that show a long text from its beginning. The windows are
// created as the program creates them: the main window, then its five dialogs.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "GuiTestSupport.h"
#include "gui/AuteurDialog.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/OrderDialog.h"
#include "gui/PageDialog.h"
#include "gui/PathsDialog.h"
#include "gui/SonDialog.h"

using namespace zib::gui;

namespace {

// The main window and its dialogs, over a catalogue whose texts are longer than the fields.
struct Windows {
    std::unique_ptr<TFormMain> main;
    std::vector<std::unique_ptr<QDialog>> dialogs;

    explicit Windows(const std::string& db) {
        const std::string longText(120, 'x');
        zibtest::AddPage(db, "page-" + longText, "Titre " + longText);
        {
            zib::CAuteurFile file(db + "Auteurs.db");
            zib::TAuteurRec rec;
            rec.Page = 0;
            rec.Description = " Auteur " + longText;  // the leading space must show
            QVERIFY(file.AddRecord(rec).ok());
        }
        zibtest::AddSound(db, 0, "son-" + longText + ".wav",
                          zib::EncodeDateTime(2024, 3, 1, 12, 0, 0), 1000);

        main = std::make_unique<TFormMain>(zib::RegionalSettings::French());
        zib::Catalogue& cat = main->catalogue();
        dialogs.push_back(std::make_unique<TFormPage>(cat, main.get()));
        dialogs.push_back(std::make_unique<TFormAuteur>(cat, main.get()));
        dialogs.push_back(std::make_unique<TFormSon>(cat, main->regional(), main.get()));
        dialogs.push_back(std::make_unique<TformChemins>(main->folders(), main.get()));
        dialogs.push_back(std::make_unique<TformCommande>(cat, main.get()));
        main->show();
    }
    ~Windows() { dialogs.clear(); }
};

// The caption as drawn: "&&" is one ampersand, a single "&" marks the mnemonic.
QString DrawnCaption(QString text) {
    text.replace(QLatin1String("&&"), QString(QChar(1)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(1), QLatin1Char('&'));
    return text;
}

// The width the button's style leaves for its caption (and icon), against the width the
// caption needs in the button's font.
bool CaptionFits(const QPushButton* b, QString* why) {
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    option.icon = b->icon();
    option.iconSize = b->iconSize();
    if (b->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
    int needed = QFontMetrics(b->font()).horizontalAdvance(DrawnCaption(b->text()));
    if (!b->icon().isNull()) needed += b->iconSize().width() + 4;
    if (needed <= contents.width()) return true;
    *why = QStringLiteral("%1 \"%2\" needs %3 px, has %4 px")
               .arg(b->window()->objectName(), b->text())
               .arg(needed)
               .arg(contents.width());
    return false;
}

}  // namespace

class WindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<zibtest::GuiSandbox> sandbox;
    std::string DB() const { return sandbox->homeFolder() + "kiro/generateur/"; }

private slots:
    void init() { sandbox = std::make_unique<zibtest::GuiSandbox>(); }
    void cleanup() { sandbox.reset(); }

    void everyCaptionFitsItsButton() {
        // The measure itself tells a cut caption.
        QPushButton narrow(QStringLiteral("Générer archive"));
        narrow.resize(40, 25);
        QString why;
        QVERIFY(!CaptionFits(&narrow, &why));

        Windows w(DB());
        const QList<QPushButton*> buttons = w.main->findChildren<QPushButton*>();
        QVERIFY(buttons.size() >= 8);  // the main window's six, the order dialog's two
        QStringList cut;
        for (const QPushButton* b : buttons) {
            if (b->text().isEmpty()) continue;
            if (!CaptionFits(b, &why)) cut << why;
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("; "))));
    }

    // No dialog has a Cancel button: Escape leaves it open with what was typed or pasted.
    void escapeClosesNoDialog() {
        Windows w(DB());
        for (const auto& d : w.dialogs) {
            d->show();
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowExposed(d.get()));
            const QString typed = QStringLiteral("Le Roi");
            QWidget* target = nullptr;
            if (auto* memo = d->findChild<QPlainTextEdit*>()) {
                memo->setPlainText(typed);
                target = memo;
            } else if (auto* edit = d->findChild<QLineEdit*>()) {
                edit->setText(typed);
                target = edit;
            }
            QVERIFY2(target, qPrintable(d->objectName()));
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            QTest::keyClick(d.get(), Qt::Key_Escape);
            QVERIFY2(d->isVisible(), qPrintable(d->windowTitle()));
            if (auto* memo = qobject_cast<QPlainTextEdit*>(target))
                QCOMPARE(memo->toPlainText(), typed);
            else
                QCOMPARE(static_cast<QLineEdit*>(target)->text(), typed);
            d->close();
            QVERIFY(!d->isVisible());  // the title bar still closes it
        }
    }

    // A field shows the beginning of a text longer than itself (a faulty leading space
    // stays in sight), in every dialog that fills fields when it opens.
    void longTextsShownFromTheirBeginning() {
        Windows w(DB());
        int longFields = 0;
        for (const auto& d : w.dialogs) {
            d->show();
            QVERIFY(QTest::qWaitForWindowExposed(d.get()));
            for (const QLineEdit* e : d->findChildren<QLineEdit*>()) {
                if (e->fontMetrics().horizontalAdvance(e->text()) > e->width()) ++longFields;
                QVERIFY2(e->cursorPosition() == 0,
                         qPrintable(d->windowTitle() + QLatin1Char(' ') + e->objectName()));
            }
            d->close();
        }
        QVERIFY(longFields >= 4);  // page: both fields; author; sound: file and description
    }

    // Every kind of message box shows its text as it is: a refused value that looks like
    // markup hides nothing of what follows it.
    void messageBoxesShowPlainText() {
        const QString text = QStringLiteral("a@x.fr\"><script> : adresse refusée");
        QtMessageBoxes boxes;
        const std::function<void()> kinds[] = {
            [&] { boxes.plain(nullptr, QStringLiteral("Titre"), text); },
            [&] { boxes.information(nullptr, text); },
            [&] { boxes.error(nullptr, text); },
            [&] { boxes.applicationError(nullptr, text); },
            [&] { boxes.question(nullptr, QStringLiteral("Titre"), text); },
        };
        for (const auto& show : kinds) {
            Qt::TextFormat format = Qt::RichText;
            QString shown;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                format = box->textFormat();
                shown = box->text();
                box->done(0);
            });
            show();
            QCOMPARE(format, Qt::PlainText);
            QVERIFY(shown.startsWith(text));
        }
    }
};

ZIB_GUI_TEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
