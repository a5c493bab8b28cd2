#pragma once
// A typed notification centre. A notification is any struct type N; observers of N get
// every posted N (optionally only from one sender). Subscriptions are RAII tokens.

#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace orv {

class NotificationCenter;

class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

    void reset();
    explicit operator bool() const { return id_ != 0; }

private:
    friend class NotificationCenter;
    Subscription(std::weak_ptr<NotificationCenter*> center, std::uint64_t id) : center_(std::move(center)), id_(id) {}
    std::weak_ptr<NotificationCenter*> center_;
    std::uint64_t id_ = 0;
};

class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // sender == nullptr observes every sender.
    template <class N>
    [[nodiscard]] Subscription addObserver(std::function<void(const N&)> handler, const void* sender = nullptr) {
        auto erased = [h = std::move(handler)](const void* payload) { h(*static_cast<const N*>(payload)); };
        return add(std::type_index(typeid(N)), sender, std::move(erased));
    }

    // Delivered synchronously, in subscription order. Observers added while posting are not
    // called for this post; observers removed while posting are not called any more.
    template <class N>
    void post(const N& notification, const void* sender = nullptr) {
        postErased(std::type_index(typeid(N)), sender, &notification);
    }

    std::size_t observerCount() const;

private:
    friend class Subscription;
    struct Observer {
        std::uint64_t id;
        std::type_index type;
        const void* sender;
        std::function<void(const void*)> handler;
        bool removed = false;
    };

    Subscription add(std::type_index type, const void* sender, std::function<void(const void*)> handler);
    void remove(std::uint64_t id);
    void postErased(std::type_index type, const void* sender, const void* payload);

    std::vector<std::shared_ptr<Observer>> observers_;
    std::uint64_t nextId_ = 1;
    std::shared_ptr<NotificationCenter*> self_;
};

}  // namespace orv
