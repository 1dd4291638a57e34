#pragma once
// Where the expansion board dialog says that it is open. While one is
// registered the multi-board acquisition keeps the grid's raw values, and each
// load of the expansion layout refreshes it. The session owns one; the dialog
// registers through its command context and is removed when its registration
// ends, so nothing looks for its window by title.
//
// Threads: add, the registrations' end and refresh are for the thread that
// shows the dialogs (the GUI thread); open() may be asked from any thread.

#include <atomic>
#include <functional>
#include <map>
#include <utility>

namespace veltra {

class ExpandDialogRegistry {
public:
    class Registration {
    public:
        Registration() = default;
        Registration(ExpandDialogRegistry& registry, int id) : registry_(&registry), id_(id) {}
        ~Registration() { reset(); }
        Registration(Registration&& other) noexcept
            : registry_(std::exchange(other.registry_, nullptr)), id_(other.id_) {}
        Registration& operator=(Registration&& other) noexcept {
            if (this != &other) {
                reset();
                registry_ = std::exchange(other.registry_, nullptr);
                id_ = other.id_;
            }
            return *this;
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        void reset() {
            if (registry_) registry_->remove(id_);
            registry_ = nullptr;
        }

    private:
        ExpandDialogRegistry* registry_ = nullptr;
        int id_ = 0;
    };

    // refresh runs after every load of the expansion layout while registered.
    [[nodiscard]] Registration add(std::function<void()> refresh) {
        const int id = ++lastId_;
        refreshes_.emplace(id, std::move(refresh));
        open_.fetch_add(1);
        return Registration(*this, id);
    }
    bool open() const { return open_.load() > 0; }
    // The layout was loaded again: every registered dialog refreshes.
    void refresh() {
        // A refresh may end registrations (a dialog that closes): walk a copy.
        const auto current = refreshes_;
        for (const auto& [id, call] : current) {
            if (refreshes_.count(id) && call) call();
        }
    }

private:
    void remove(int id) {
        if (refreshes_.erase(id)) open_.fetch_sub(1);
    }

    std::atomic<int> open_{0};
    std::map<int, std::function<void()>> refreshes_;
    int lastId_ = 0;
};

}  // namespace veltra
