/*
 * Keeps shared objects in a map keyed by their type, so a caller names a type and gets a reference
 * to it. The map has no lock, so every `manage` must be done before other threads call `get`.
 */
#pragma once

// Shared state objects, each registered once at start-up and reached by type.

#include <any>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace vantrel {

class StateRegistry {
public:
    template<typename T>
    void manage(std::shared_ptr<T> state)
    {
        // `emplace` leaves an existing entry as it is, so the first object stays when a second of
        // its type throws.
        auto [it, inserted] = m_states.emplace(std::type_index(typeid(T)), std::move(state));
        if (!inserted)
            throw std::logic_error("state for type '" + std::string(typeid(T).name()) + "' is already being managed");
    }

    template<typename T>
    T& get() const
    {
        auto it = m_states.find(std::type_index(typeid(T)));
        if (it == m_states.end())
            throw std::logic_error("state for type '" + std::string(typeid(T).name()) + "' is not managed");
        // The cast must name the same `shared_ptr<T>` that `manage` stored; the registry's share
        // keeps the object alive behind the reference.
        return *std::any_cast<std::shared_ptr<T> const&>(it->second);
    }

private:
    std::unordered_map<std::type_index, std::any> m_states;
};

}
