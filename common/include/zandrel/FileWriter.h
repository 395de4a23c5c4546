#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Writing a file the user named, as a careful `>` would: the runner's
/// --save, --html, --chart and --plot and the comparison window's files.
namespace zandrel {

/// Why `path` cannot be written as WriteFileWhole would write it, in the
/// output language; none when it can. Asked before anything is measured, so
/// a measurement is never spent on a file that cannot be written.
std::optional<std::string> CheckWritable(const std::string& path);

/// Writes bytes to what `path` names:
/// - "-" is standard output, a character device (/dev/stdout, /dev/null)
///   or a FIFO is written directly, and their write errors are reported;
/// - a symlink is followed and its target written, the link kept; in a
///   folder others can write to (/tmp), only a link of the user's own or of
///   the folder's owner is followed, as the kernel does for open();
/// - a regular file (or a new one) is written whole or not at all: into a
///   temporary file beside the target (".zandrel-tmp-XXXXXX", removed when
///   a terminating signal arrives meanwhile), synced, then renamed over it,
///   keeping an existing file's mode (and, as root, its owner);
/// - a regular file with several hard links is written in place, so every
///   name keeps showing it (not whole-or-nothing then), except in a folder
///   others can write to, where the name is replaced;
/// - a folder, a file the user may not write (as `>` refuses it), another
///   user's file in a sticky shared folder are refused.
/// False with the reason in error (the output language).
bool WriteFileWhole(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace zandrel
