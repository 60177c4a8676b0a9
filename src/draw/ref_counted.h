#pragma once
#include <atomic>
#include <cstdint>
#include <utility>

// Shared pictures and fonts carry their own reference count, changed with
// interlocked increments and decrements; the last release deletes them.
// References may be copied and dropped on any thread.
class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    void add_ref() const { m_ref_count.fetch_add(1, std::memory_order_relaxed); }
    void release() const
    {
        if (m_ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t ref_count() const { return m_ref_count.load(std::memory_order_relaxed); }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

private:
    mutable std::atomic<int32_t> m_ref_count { 0 };
};

// The owning handle of a RefCounted object; null by default.
template<typename T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) { }
    explicit RefPtr(T* object)
        : m_object(object)
    {
        if (m_object)
            m_object->add_ref();
    }
    RefPtr(const RefPtr& other)
        : RefPtr(other.m_object)
    {
    }
    template<typename U>
    RefPtr(const RefPtr<U>& other)
        : RefPtr(other.get())
    {
    }
    RefPtr(RefPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    ~RefPtr()
    {
        if (m_object)
            m_object->release();
    }
    RefPtr& operator=(RefPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const RefPtr& other) const { return m_object == other.m_object; }

private:
    T* m_object = nullptr;
};

template<typename T, typename... Arguments> RefPtr<T> make_ref(Arguments&&... arguments)
{
    return RefPtr<T>(new T(std::forward<Arguments>(arguments)...));
}
