// Step<T>: one step of the filter parser's descent (a grammar rule), written as a coroutine whose
// frame lives on the heap. A step that needs another awaits it (co_await ParseAnd()); the awaited
// step is not called but pushed on a Trampoline, whose loop resumes the innermost step, and the
// awaiting one once it is done. However deep the brackets of a filter nest, the thread's stack
// holds the loop and one step at a time: the descent costs heap, not stack.
//
// An exception in a step (std::bad_alloc) ends it and is thrown again from the co_await of the
// step that awaits it, up to Run. A step must be awaited, or Run, at once where it is made.
// The frames come from the parser's FrameArena, reused from step to step. One trampoline and one
// arena per parse, on one thread.
#pragma once

#include <algorithm>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace Halvik::Dorrant::IP::internal {

class Trampoline {
  public:
    // Resumes the innermost step until root is done. Throws std::bad_alloc.
    void Run(std::coroutine_handle<> root) {
        mSteps.clear();
        mSteps.reserve(64);
        mSteps.push_back(root);
        while (!mSteps.empty()) {
            const std::coroutine_handle<> top = mSteps.back();
            top.resume();
            if (top.done()) mSteps.pop_back();
        }
    }
    // A step to run before the one that pushes it goes on. Throws std::bad_alloc.
    void Push(std::coroutine_handle<> step) { mSteps.push_back(step); }

  private:
    std::vector<std::coroutine_handle<>> mSteps;
};

// Where the steps' frames live: chunks of memory a parse reuses, a frame taken from the top and
// given back to it (the live frames of a descent are a path, made and ended in stack order). A
// frame given back out of that order is kept until the arena ends. Throws std::bad_alloc.
class FrameArena {
  public:
    FrameArena() = default;
    FrameArena(const FrameArena&) = delete;
    FrameArena& operator=(const FrameArena&) = delete;
    ~FrameArena() {
        for (const Chunk& chunk : mChunks) ::operator delete(chunk.data);
    }

    void* Allocate(std::size_t size) {
        size = Rounded(size);
        while (mCurrent < mChunks.size() && mChunks[mCurrent].used + size > mChunks[mCurrent].size)
            ++mCurrent;
        if (mCurrent == mChunks.size()) {
            const std::size_t bytes =
                std::max(size, mChunks.empty() ? kFirst : 2 * mChunks.back().size);
            mChunks.reserve(mChunks.size() + 1);
            mChunks.push_back({static_cast<std::byte*>(::operator new(bytes)), bytes, 0});
        }
        Chunk& chunk = mChunks[mCurrent];
        std::byte* block = chunk.data + chunk.used;
        chunk.used += size;
        return block;
    }
    // The arena a parse on this thread uses while a Use of it lasts (a nested parse, from a value
    // table's reader, restores the outer one's). Every step is made under a Use.
    class Use {
      public:
        explicit Use(FrameArena& arena) noexcept : mOuter(std::exchange(Slot(), &arena)) {}
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use() { Slot() = mOuter; }

      private:
        FrameArena* mOuter;
    };
    // REQUIRES: a Use on this thread.
    static FrameArena& Current() noexcept { return *Slot(); }

    void Free(void* block, std::size_t size) noexcept {
        size = Rounded(size);
        Chunk& chunk = mChunks[mCurrent];
        if (static_cast<std::byte*>(block) + size != chunk.data + chunk.used) return;
        chunk.used -= size;
        while (mCurrent > 0 && mChunks[mCurrent].used == 0) --mCurrent;
    }

  private:
    struct Chunk {
        std::byte* data;
        std::size_t size;
        std::size_t used;
    };
    static constexpr std::size_t kFirst = 8 << 10;
    static constexpr std::size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    static std::size_t Rounded(std::size_t size) noexcept {
        return (size + kAlign - 1) / kAlign * kAlign;
    }
    std::vector<Chunk> mChunks;
    std::size_t mCurrent = 0;
    static FrameArena*& Slot() noexcept {
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): one a thread, by Use
        thread_local FrameArena* current = nullptr;
        return current;
    }
};

struct StepPromiseBase {
    Trampoline* trampoline = nullptr;
    std::exception_ptr error;

    // A step takes its frame from the arena of the parse running on the thread (FrameArena::Use);
    // the arena and the block's size are written before the frame, for the frame's end.
    struct Header {
        FrameArena* arena;
        std::size_t size;
    };
    static constexpr std::size_t kHeader = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    static_assert(sizeof(Header) <= kHeader);
    static void* operator new(std::size_t size) {
        FrameArena& arena = FrameArena::Current();
        auto* block = static_cast<std::byte*>(arena.Allocate(size + kHeader));
        ::new (block) Header{&arena, size + kHeader};
        return block + kHeader;
    }
    static void operator delete(void* frame) noexcept {
        std::byte* block = static_cast<std::byte*>(frame) - kHeader;
        const Header header = *std::launder(reinterpret_cast<Header*>(block));
        header.arena->Free(block, header.size);
    }

    static std::suspend_always initial_suspend() noexcept { return {}; }
    static std::suspend_always final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <typename T>
struct StepResult {
    std::optional<T> value;
    void return_value(T result) { value.emplace(std::move(result)); }
    T Take() { return std::move(*value); }
};
template <>
struct StepResult<void> {
    static void return_void() noexcept {}
    static void Take() noexcept {}
};

template <typename T>
class [[nodiscard]] Step {
  public:
    struct promise_type : StepPromiseBase, StepResult<T> {
        Step get_return_object() noexcept {
            return Step(std::coroutine_handle<promise_type>::from_promise(*this));
        }
    };

    Step(Step&& other) noexcept : mHandle(std::exchange(other.mHandle, {})) {}
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    Step& operator=(Step&&) = delete;
    ~Step() {
        if (mHandle) mHandle.destroy();
    }

    static bool await_ready() noexcept { return false; }
    template <typename Promise>
    void await_suspend(std::coroutine_handle<Promise> awaiting) {
        Trampoline* trampoline = awaiting.promise().trampoline;
        mHandle.promise().trampoline = trampoline;
        trampoline->Push(mHandle);
    }
    T await_resume() {
        promise_type& promise = mHandle.promise();
        if (promise.error) std::rethrow_exception(promise.error);
        return promise.Take();
    }

    // Runs the step, and every step it awaits, to its end on trampoline.
    T Run(Trampoline& trampoline) {
        mHandle.promise().trampoline = &trampoline;
        trampoline.Run(mHandle);
        return await_resume();
    }

  private:
    explicit Step(std::coroutine_handle<promise_type> handle) noexcept : mHandle(handle) {}
    std::coroutine_handle<promise_type> mHandle;
};

}  // namespace Halvik::Dorrant::IP::internal
