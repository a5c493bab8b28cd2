#include "editor/TRVValueTransformer.h"

#include <map>
#include <string>

#include "engine/TRVFileAccessUserDefaults.h"
#include "model/TRVDataFormatter.h"
#include "platform/TRVInternalInconsistency.h"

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

bool TRVValueTransformer::requiredBooleanReading(const char* transformerName, const PlistValue& value) {
    const std::optional<bool> reading = booleanReading(value);
    if (!reading)
        raiseInternalInconsistency(std::string(transformerName) + ": value of class " + userDefaultsClassName(value) +
                                   " cannot hold a boolean value.");
    return *reading;
}

}  // namespace orv
