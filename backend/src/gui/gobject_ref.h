#pragma once

// Ownership of GObject references and signal connections, instead of hand-paired
// g_object_ref/g_object_unref and g_signal_connect/g_signal_handler_disconnect calls.

#include <glib-object.h>

#include <utility>

namespace vantrel::gui {

// Holds one reference to a GObject (or a type derived from it) and drops it when destroyed.
template<typename T>
class GObjectRef {
public:
    GObjectRef() = default;

    // Takes over a reference the caller owns, such as the result of a *_new function.
    static GObjectRef adopt(T* object) { return GObjectRef(object); }

    // Takes over a new object that may be floating (a widget nobody holds yet).
    static GObjectRef sink(T* object)
    {
        if (object)
            g_object_ref_sink(object);
        return GObjectRef(object);
    }

    // Adds a reference of our own to an object someone else holds.
    static GObjectRef share(T* object)
    {
        if (object)
            g_object_ref(object);
        return GObjectRef(object);
    }

    GObjectRef(GObjectRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }

    GObjectRef& operator=(GObjectRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    GObjectRef(GObjectRef const&) = delete;
    GObjectRef& operator=(GObjectRef const&) = delete;

    ~GObjectRef() { reset(); }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    void reset()
    {
        if (auto* object = std::exchange(m_object, nullptr))
            g_object_unref(object);
    }

private:
    explicit GObjectRef(T* object)
        : m_object(object)
    {
    }

    T* m_object { nullptr };
};

// A signal handler that is disconnected exactly once: on `disconnect` or when destroyed,
// and not at all when the object already dropped it (GObject's dispose removes every
// handler of a destroyed widget).
class SignalConnection {
public:
    SignalConnection() = default;

    template<typename Instance>
    SignalConnection(Instance* instance, char const* signal, GCallback callback, gpointer data)
        : m_instance(GObjectRef<GObject>::share(G_OBJECT(instance)))
        , m_handler(g_signal_connect(instance, signal, callback, data))
    {
    }

    SignalConnection(SignalConnection&& other) noexcept
        : m_instance(std::move(other.m_instance))
        , m_handler(std::exchange(other.m_handler, 0))
    {
    }

    SignalConnection& operator=(SignalConnection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            m_instance = std::move(other.m_instance);
            m_handler = std::exchange(other.m_handler, 0);
        }
        return *this;
    }

    ~SignalConnection() { disconnect(); }

    void disconnect()
    {
        if (m_handler && m_instance && g_signal_handler_is_connected(m_instance.get(), m_handler))
            g_signal_handler_disconnect(m_instance.get(), m_handler);
        m_handler = 0;
        m_instance.reset();
    }

private:
    GObjectRef<GObject> m_instance;
    gulong m_handler { 0 };
};

}
