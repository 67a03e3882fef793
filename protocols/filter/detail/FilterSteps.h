// Step<T>: one step of the filter parser's descent (a grammar rule), written as a coroutine whose
// frame lives on the heap. A step that needs another awaits it (co_await ParseAnd()); the awaited
// step is not called but pushed on a Trampoline, whose loop resumes the innermost step, and the
// awaiting one once it is done. However deep the brackets of a filter nest, the thread's stack
// holds the loop and one step at a time: the descent costs heap, not stack.
//
// An exception in a step (std::bad_alloc) ends it and is thrown again from the co_await of the
// step that awaits it, up to Run. A step must be awaited, or Run, at once where it is made.
// One trampoline per parse, on one thread.
#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace Halvik::Dorrant::IP::internal {

class Trampoline {
  public:
    // Resumes the innermost step until root is done. Throws std::bad_alloc.
    void Run(std::coroutine_handle<> root) {
        mSteps.clear();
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

struct StepPromiseBase {
    Trampoline* trampoline = nullptr;
    std::exception_ptr error;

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
