/*
 * Installs a key filter on a text box that swallows printable keys SizeDialogModel::acceptsKey
 * rejects and lets keys typing nothing through. The filter is parented to the box, so it is
 * deleted with it.
 */
#include "engine/ui/digit_keys.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "engine/test_parameters.h"

namespace sondrel {

namespace {

class DigitKeyFilter final : public QObject {
  public:
    DigitKeyFilter(bool commaAllowed, QObject* parent)
        : QObject(parent), commaAllowed_(commaAllowed) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // A key whose text is empty or starts with a non-printing character never reaches
        // acceptsKey.
        if (text.isEmpty() || !text.front().isPrint())
            return false;  // moves, Tab, Enter
        // Returning true swallows the key, so the box never sees a rejected character.
        return !SizeDialogModel::acceptsKey(text.front(), commaAllowed_);
    }

  private:
    bool commaAllowed_;
};

}  // namespace

void AcceptDigitKeysOnly(QLineEdit* box, bool commaAllowed) {
    box->installEventFilter(new DigitKeyFilter(commaAllowed, box));
    // Input methods would compose text around the key filter.
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
}

}  // namespace sondrel
