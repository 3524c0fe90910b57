#pragma once

#include <QStringList>

class QWidget;

namespace virel::test {

// Every caption and box text among the shown controls of `window` that its control
// cannot show whole, each as "object: text", none when all fit: an option, check box
// or push button narrower than its caption (an option made to wrap may take more lines
// when it is tall enough), a text box whose text runs past its frame, a frame whose
// title is wider than it, and a label that runs into a control beside it.
QStringList cutCaptions(const QWidget& window);

} // namespace virel::test
