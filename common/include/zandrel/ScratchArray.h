#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace zandrel {

/// A run's large temporary array (the sieve's), uninitialised. A large one is
/// mapped from the system and unmapped when the array is destroyed, so the
/// process is back to its size before the run. From the heap instead, freeing
/// it would teach the allocator to keep blocks of its size: later large blocks
/// would stay in the process after use, and every later run would leave it
/// bigger. A small one comes from the heap, where mapping would cost more than
/// the run.
template <class T>
class ScratchArray {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);

public:
    /// Arrays from this size in bytes on are mapped (the allocator's own
    /// starting threshold for mapping a block).
    static constexpr std::size_t kMapFromBytes = std::size_t{128} << 10;

    /// An array of count elements. Throws std::bad_alloc when the memory
    /// cannot be had.
    explicit ScratchArray(std::size_t count) : m_bytes(count * sizeof(T)) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        if (m_bytes < kMapFromBytes) {
            m_heap = std::make_unique_for_overwrite<T[]>(count);
            m_data = m_heap.get();
            return;
        }
        void* block = mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            throw std::bad_alloc();
        }
        m_data = static_cast<T*>(block);
    }
    ~ScratchArray() {
        if (m_heap == nullptr && m_data != nullptr) {
            munmap(m_data, m_bytes);
        }
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    T* data() { return m_data; }

    /// True when the array was mapped from the system.
    bool Mapped() const { return m_heap == nullptr && m_data != nullptr; }

private:
    std::size_t m_bytes;
    std::unique_ptr<T[]> m_heap;
    T* m_data = nullptr;
};

}  // namespace zandrel
