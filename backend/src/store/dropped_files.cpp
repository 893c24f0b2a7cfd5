/*
 * Keeps a mutex-guarded set of path strings and matches them exactly, so another spelling of the
 * same file is not found.
 */
#include "store/dropped_files.h"

namespace vantrel::store {

void DroppedFiles::hand_out(std::vector<std::string> const& paths)
{
    std::lock_guard lock(m_mutex);
    m_paths.insert(paths.begin(), paths.end());
}

void DroppedFiles::forget_all()
{
    std::lock_guard lock(m_mutex);
    m_paths.clear();
}

bool DroppedFiles::was_handed_out(std::string const& path) const
{
    std::lock_guard lock(m_mutex);
    return m_paths.contains(path);
}

}
