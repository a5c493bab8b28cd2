#include "editor/TRVValueTransformer.h"

#include <map>

namespace orv {

namespace {
std::map<QString, std::shared_ptr<TRVValueTransformer>>& registry() {
    static std::map<QString, std::shared_ptr<TRVValueTransformer>> transformers;
    return transformers;
}
}  // namespace

void TRVValueTransformer::setValueTransformer(std::shared_ptr<TRVValueTransformer> transformer, const QString& name) {
    if (transformer)
        registry()[name] = std::move(transformer);
    else
        registry().erase(name);
}

TRVValueTransformer* TRVValueTransformer::valueTransformerForName(const QString& name) {
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second.get();
}

}  // namespace orv
