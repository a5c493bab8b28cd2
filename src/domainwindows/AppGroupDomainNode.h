#pragma once
// One row of the application group window: an application group, or one preference domain of
// such a group. Group nodes own their domain nodes; a domain node has no children.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class AppGroupDomainNode {
public:
    // A group node without a domain name, a domain node with one.
    explicit AppGroupDomainNode(std::string appGroupName, std::optional<std::string> domainName = std::nullopt);

    const std::string& appGroupName() const { return appGroupName_; }
    const std::optional<std::string>& domainName() const { return domainName_; }
    const std::vector<std::unique_ptr<AppGroupDomainNode>>& children() const { return children_; }

    bool isRepresentingDomain() const { return domainName_.has_value(); }
    bool isLeaf() const { return children_.empty(); }
    // The text the tree shows: the domain for a domain node, the group for a group node.
    const std::string& name() const { return domainName_ ? *domainName_ : appGroupName_; }

    // Appends a domain node of this node's group; none for an empty name.
    AppGroupDomainNode* addChildWithDomainName(const std::string& domainName);
    // Removes the first child of that domain; false when there is none (or the name is empty).
    bool removeChildWithDomainName(const std::string& domainName);

    // "<AppGroupDomainNode>: AppGroup GROUP , Domain DOMAIN\n" (no domain part for a group).
    std::string description() const;

private:
    std::string appGroupName_;
    std::optional<std::string> domainName_;
    std::vector<std::unique_ptr<AppGroupDomainNode>> children_;
};

}  // namespace orv
