#include "platform/NotificationCenter.h"

#include <algorithm>

namespace orv {

Subscription::Subscription(Subscription&& other) noexcept : center_(std::move(other.center_)), id_(other.id_) {
    other.id_ = 0;
}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        center_ = std::move(other.center_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

Subscription::~Subscription() { reset(); }

void Subscription::reset() {
    if (id_ != 0) {
        if (auto center = center_.lock())
            (*center)->remove(id_);
        id_ = 0;
    }
    center_.reset();
}

NotificationCenter::NotificationCenter() : self_(std::make_shared<NotificationCenter*>(this)) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

std::size_t NotificationCenter::observerCount() const {
    return static_cast<std::size_t>(
        std::count_if(observers_.begin(), observers_.end(), [](const auto& o) { return !o->removed; }));
}

Subscription NotificationCenter::add(std::type_index type, const void* sender,
                                     std::function<void(const void*)> handler) {
    std::uint64_t id = nextId_++;
    observers_.push_back(std::make_shared<Observer>(Observer{id, type, sender, std::move(handler)}));
    return Subscription(self_, id);
}

void NotificationCenter::remove(std::uint64_t id) {
    auto it = std::find_if(observers_.begin(), observers_.end(), [id](const auto& o) { return o->id == id; });
    if (it != observers_.end()) {
        (*it)->removed = true;
        observers_.erase(it);
    }
}

void NotificationCenter::postErased(std::type_index type, const void* sender, const void* payload) {
    // A snapshot keeps the loop safe when a handler subscribes or unsubscribes.
    std::vector<std::shared_ptr<Observer>> snapshot;
    for (const auto& o : observers_)
        if (o->type == type && (o->sender == nullptr || o->sender == sender))
            snapshot.push_back(o);
    for (const auto& o : snapshot)
        if (!o->removed)
            o->handler(payload);
}

}  // namespace orv
