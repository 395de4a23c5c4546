#pragma once

namespace zandrel::qt {

/// Loads Qt's own German translations (standard buttons, the line edits'
/// context menu, ...) into the running application, whatever the user's
/// locale: the programs are German. False when they are not installed.
bool InstallGermanQtTranslations();

}  // namespace zandrel::qt
