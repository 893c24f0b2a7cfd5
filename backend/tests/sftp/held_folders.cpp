/*
 * Speaks the kernel's FUSE protocol over /dev/fuse to offer a root with a fixed number of empty
 * folders. A thread runs `serve`, which reads one request at a time and passes it to `handle`;
 * most are answered there through `answer`. Repeated openings of a folder are only noted in
 * `m_held`, which blocks their callers until `release` answers them from another thread. `m_mutex`
 * guards the opening counts, the held list and the released flag shared by these threads.
 */
#include "held_folders.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

namespace vantrel::testing {

namespace {

// Large enough for any request the kernel sends with the max_write below.
constexpr std::size_t request_buffer = 256 * 1024;
// The root is node 1, so "folder-0" is node 2 and "folder-3" is node 5.
constexpr std::uint64_t first_folder_node = FUSE_ROOT_ID + 1;

fuse_attr attributes_of(std::uint64_t node)
{
    fuse_attr attr {};
    attr.ino = node;
    attr.mode = S_IFDIR | 0755;
    attr.nlink = 2;
    attr.uid = ::getuid();
    attr.gid = ::getgid();
    attr.blksize = 4096;
    return attr;
}

}

HeldFolders::HeldFolders(std::filesystem::path mount_point, std::size_t count)
    : m_mount_point(std::move(mount_point))
    , m_count(count)
{
    std::filesystem::create_directories(m_mount_point);
    m_device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (m_device < 0)
        return;
    m_server = std::thread([this] { serve(); });
    // `fd` ties the mount to the open device, and `rootmode` is octal for a directory. Without
    // allow_other, the kernel admits only processes of this user.
    auto const options = "fd=" + std::to_string(m_device) + ",rootmode=40000,user_id=" + std::to_string(::getuid()) + ",group_id=" + std::to_string(::getgid());
    m_mounted = ::mount("vantrel-held", m_mount_point.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

HeldFolders::~HeldFolders()
{
    // Callers blocked in an opening are let go first. The device is closed only after the join,
    // because the thread still polls and reads it.
    release();
    if (m_mounted)
        ::umount2(m_mount_point.c_str(), MNT_DETACH);
    m_stopping = true;
    if (m_server.joinable())
        m_server.join();
    if (m_device >= 0)
        ::close(m_device);
}

std::filesystem::path HeldFolders::folder(std::size_t index) const
{
    return m_mount_point / ("folder-" + std::to_string(index));
}

// Returns false after 20 seconds. `release` empties the list counted here, so wait before
// releasing.
bool HeldFolders::wait_until_held(std::size_t held)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_held.size() >= held; });
}

void HeldFolders::release()
{
    std::vector<std::uint64_t> held;
    {
        std::lock_guard lock(m_mutex);
        // The flag and the swap share one lock, so an opening is either in the swapped list or
        // sees the flag; none is left waiting in between. A second call finds the list empty.
        m_released = true;
        held.swap(m_held);
    }
    fuse_open_out const opened {};
    for (auto unique : held)
        answer(unique, 0, &opened, sizeof opened);
}

void HeldFolders::serve()
{
    std::vector<char> buffer(request_buffer);
    while (!m_stopping) {
        pollfd ready { m_device, POLLIN, 0 };
        // The 50 ms limit lets the loop notice `m_stopping` even when no request arrives.
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        auto const length = ::read(m_device, buffer.data(), buffer.size());
        if (length < 0) {
            // ENOENT: the request was interrupted before it was read.
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT)
                continue;
            return;
        }
        handle(std::vector<char>(buffer.begin(), buffer.begin() + length));
    }
}

// Takes a positive errno and sends it negated. An error reply is the header alone: ENOENT goes out
// as -2 with a length of 16. Header and payload go in one writev because the kernel expects a
// whole reply per write.
void HeldFolders::answer(std::uint64_t unique, int error, void const* payload, std::size_t size)
{
    fuse_out_header header {};
    header.unique = unique;
    header.error = -error;
    header.len = static_cast<std::uint32_t>(sizeof header + (error ? 0 : size));
    iovec parts[2] = { { &header, sizeof header }, { const_cast<void*>(payload), error ? 0 : size } };
    (void)::writev(m_device, parts, 2);
}

void HeldFolders::handle(std::vector<char> const& request)
{
    auto const& in = *reinterpret_cast<fuse_in_header const*>(request.data());
    char const* body = request.data() + sizeof(fuse_in_header);
    bool const is_folder = in.nodeid >= first_folder_node && in.nodeid < first_folder_node + m_count;
    switch (in.opcode) {
    case FUSE_INIT: {
        auto const& init = *reinterpret_cast<fuse_init_in const*>(body);
        fuse_init_out out {};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = FUSE_KERNEL_MINOR_VERSION;
        out.max_readahead = init.max_readahead;
        out.max_background = 16;
        out.congestion_threshold = 12;
        out.max_write = 64 * 1024;
        out.time_gran = 1;
        answer(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_LOOKUP: {
        std::string_view const name(body);
        // The parent is tested in the loop condition, so a lookup inside a folder skips the loop
        // and ends in ENOENT.
        for (std::size_t index = 0; index < m_count && in.nodeid == FUSE_ROOT_ID; ++index) {
            if (name != folder(index).filename().string())
                continue;
            // The validity times stay zero, so the kernel does not cache the entry and asks again.
            fuse_entry_out entry {};
            entry.nodeid = first_folder_node + index;
            entry.attr = attributes_of(entry.nodeid);
            answer(in.unique, 0, &entry, sizeof entry);
            return;
        }
        answer(in.unique, ENOENT, nullptr, 0);
        return;
    }
    case FUSE_GETATTR: {
        fuse_attr_out out {};
        out.attr = attributes_of(in.nodeid);
        answer(in.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_OPENDIR: {
        if (is_folder) {
            std::lock_guard lock(m_mutex);
            bool const later = ++m_openings[in.nodeid] > 1;
            // Notifying before the push is enough: the waiter needs `m_mutex` to check the list,
            // and by then the opening is in it.
            m_changed.notify_all();
            if (later && !m_released) {
                // The request id is all that a later answer needs. Returning without one blocks
                // the caller, not this thread.
                m_held.push_back(in.unique);
                return;
            }
        }
        fuse_open_out const opened {};
        answer(in.unique, 0, &opened, sizeof opened);
        return;
    }
    case FUSE_READDIR:
        // Every folder is empty: the first read is already the end.
        answer(in.unique, 0, nullptr, 0);
        return;
    case FUSE_RELEASEDIR:
        answer(in.unique, 0, nullptr, 0);
        return;
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT:
        // These take no answer.
        return;
    default:
        answer(in.unique, ENOSYS, nullptr, 0);
        return;
    }
}

}
