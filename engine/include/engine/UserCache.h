#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zandrel::engine {

/// Why the user's cache could not be used. The program goes on without it;
/// a front end says so once.
enum class CacheProblem { None, NoFolder, UnsafeFolder, NotRegular, TooLarge, Unreadable, Unwritable };

/// $XDG_CACHE_HOME/zandrel (absolute only) or $HOME/.cache/zandrel; empty when neither is usable.
std::filesystem::path UserCacheFolder();

struct CacheRead {
    std::string text;
    CacheProblem problem = CacheProblem::None;
};

/// Reads folder/name: refuses a symlink (O_NOFOLLOW), anything not a regular file (FIFO, device), more than
/// maxBytes; a missing file is text "" with problem None. A folder that another user can write to, or that
/// is not the user's own, is refused (UnsafeFolder) as for writing.
CacheRead ReadCacheFile(std::string_view name, std::size_t maxBytes);

/// Writes folder/name whole via mkstemp in the folder + rename; creates the folder 0700 when missing; refuses
/// a folder (or the path to it inside $HOME/XDG) that another user can write to or that is not owned by the
/// user (sticky shared folders included), never follows a symlink in the folder.
CacheProblem WriteCacheFile(std::string_view name, std::string_view text);

/// A German/English-translatable one-line description for warnings (through the existing catalog).
std::string DescribeCacheProblem(CacheProblem);

}  // namespace zandrel::engine
