#pragma once

class QCoreApplication;
class QTranslator;

namespace virel {

// Qt's own Russian texts (qtbase_ru.qm from Qt's translations folder), so that file
// dialogs and message boxes speak the language of the rest of the window: "Отмена",
// "Имя файла". Installs the translator on the application, which owns it then; false,
// changing nothing, when the system has no such file (the dialogs stay in English).
bool installQtRussian(QCoreApplication& application);

} // namespace virel
