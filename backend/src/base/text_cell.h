#pragma once

// A session's shared optional text (its tracked working directory, its remote home), read and
// written by the commands and the shell tasks of the session. Every access is one short lock.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel {

class TextCell {
public:
    std::optional<std::string> get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    void set(std::string value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

    // Stores the value only when the cell is still empty.
    void set_if_absent(std::string value)
    {
        std::lock_guard lock(m_mutex);
        if (!m_value)
            m_value = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_value;
};

using SharedTextCell = std::shared_ptr<TextCell>;

}
