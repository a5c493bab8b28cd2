#include "domainwindows/AppGroupDomainNode.h"

#include <algorithm>

namespace orv {

AppGroupDomainNode::AppGroupDomainNode(std::string appGroupName, std::optional<std::string> domainName)
    : appGroupName_(std::move(appGroupName)), domainName_(std::move(domainName)) {}

AppGroupDomainNode* AppGroupDomainNode::addChildWithDomainName(const std::string& domainName) {
    if (domainName.empty())
        return nullptr;
    children_.push_back(std::make_unique<AppGroupDomainNode>(appGroupName_, domainName));
    return children_.back().get();
}

bool AppGroupDomainNode::removeChildWithDomainName(const std::string& domainName) {
    if (domainName.empty())
        return false;
    const auto found = std::find_if(children_.begin(), children_.end(),
                                    [&](const auto& child) { return child->domainName() == domainName; });
    if (found == children_.end())
        return false;
    children_.erase(found);
    return true;
}

std::string AppGroupDomainNode::description() const {
    return "<AppGroupDomainNode>: AppGroup " + appGroupName_ + " " +
           (domainName_ ? ", Domain " + *domainName_ : std::string()) + "\n";
}

}  // namespace orv
