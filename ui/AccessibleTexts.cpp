/*
 * Gives controls the texts a screen reader says and renews them as the controls change. Each
 * describe function reads the control's present state, has the speech functions word it and sets
 * the result on the control. The keep functions do this once and then connect the same step to the
 * signals that report a change, with the control as context, so that Qt drops the connections when
 * it is destroyed. Message boxes are caught by an event filter on the application instead.
 */
#include "ui/AccessibleTexts.h"

#include "settings/FieldCaptions.h"
#include "settings/FieldSpeech.h"
#include "ui/NumberEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace torvane {

namespace {

QStringList itemsOf(const QComboBox &list)
{
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items << list.itemText(i);
    return items;
}

// In an editable list currentText() is the text in its edit, so typed text that matches no item is
// spoken too.
void describeList(QComboBox &list, const QString &caption, const QString &unitWords)
{
    list.setAccessibleName(caption);
    list.setAccessibleDescription(
        listSpeech(caption, unitWords, list.currentText(), itemsOf(list)));
}

// Calls describe whenever the list's value or items change, by the user or the program
// (which changes some of them with the list's own signals blocked).
template <typename Describe> void onListChange(QComboBox *list, Describe describe)
{
    // Describe takes no arguments; Qt drops those the signals carry.
    QObject::connect(list, &QComboBox::currentIndexChanged, list, describe);
    if (QLineEdit *edit = list->lineEdit())
        QObject::connect(edit, &QLineEdit::textChanged, list, describe);
    // Blocking the list's signals does not silence its model, which is an object of its own. The
    // model and the edit are the ones the list has now, so replace them only before this call.
    QAbstractItemModel *model = list->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, list, describe);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, describe);
    QObject::connect(model, &QAbstractItemModel::modelReset, list, describe);
    QObject::connect(model, &QAbstractItemModel::dataChanged, list, describe);
}

// Describes every message box as it is shown, whoever opens it.
class MessageBoxDescriber : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs before the box handles its own show event, so the texts are set by then.
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched))
                describeMessageBox(*box);
        }
        // False passes the event on; true would keep it from its receiver.
        return false;
    }
};

} // namespace

// A control that is neither a number, a list nor a label is left untouched.
void describeField(FieldId id, QWidget *control)
{
    const QString caption = fieldCaption(id);
    if (auto *edit = qobject_cast<NumberEdit *>(control)) {
        edit->setAccessibleName(caption);
        edit->setAccessibleDescription(numberSpeech(caption, fieldUnitWords(id), edit->text(),
                                                    edit->minValue(), edit->maxValue()));
    } else if (auto *list = qobject_cast<QComboBox *>(control)) {
        describeList(*list, caption, fieldUnitWords(id));
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        // Said with its title, which is a label of its own.
        const QString speech = identitySpeech(caption, label->text());
        label->setAccessibleName(speech);
        label->setAccessibleDescription(speech);
    }
}

void keepFieldDescribed(FieldId id, QWidget *control)
{
    describeField(id, control);
    const auto describe = [id, control] { describeField(id, control); };
    if (auto *edit = qobject_cast<NumberEdit *>(control))
        QObject::connect(edit->findChild<QLineEdit *>(), &QLineEdit::textChanged, edit, describe);
    else if (auto *list = qobject_cast<QComboBox *>(control))
        onListChange(list, describe);
    // A label's text is set through FieldControls::setText, which describes it again.
}

void keepListDescribed(QComboBox *list, const QString &caption)
{
    describeList(*list, caption, {});
    // The caption is captured by value, since the caller's string may be gone when a signal comes.
    onListChange(list, [list, caption] { describeList(*list, caption, {}); });
}

void describeButton(QPushButton *button)
{
    // Without the mnemonic's ampersand; a button without a tooltip is described by its text.
    QString name = button->text();
    // A doubled ampersand stands for a real one, so it is parked as \x01 while the single ones go:
    // "Load && &Save" becomes "Load & Save".
    name.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(QLatin1Char('&'));
    name.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    button->setAccessibleName(name);
    button->setAccessibleDescription(button->toolTip().isEmpty() ? name : button->toolTip());
}

void describeMessageBox(QMessageBox &box)
{
    box.setAccessibleName(box.windowTitle().isEmpty() ? box.text() : box.windowTitle());
    QString description = box.text();
    if (!box.informativeText().isEmpty())
        description += QLatin1Char('\n') + box.informativeText();
    box.setAccessibleDescription(description);
}

void describeMessageBoxes(QApplication &app)
{
    // The application owns the filter as its parent and deletes it.
    app.installEventFilter(new MessageBoxDescriber(&app));
}

} // namespace torvane
