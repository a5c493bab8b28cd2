#pragma once
// Converters between a model value and what a view shows, found by name in one process-wide
// registry, as interface bindings find them.

#include <QString>
#include <QVariant>
#include <memory>

#include "model/PlistValue.h"

namespace orv {

class TRVValueTransformer {
public:
    virtual ~TRVValueTransformer() = default;

    // An invalid QVariant stands for none.
    virtual QVariant transformedValue(const PlistValue& value) const = 0;

    static void setValueTransformer(std::shared_ptr<TRVValueTransformer> transformer, const QString& name);
    // None when nothing is registered under the name.
    static TRVValueTransformer* valueTransformerForName(const QString& name);

protected:
    // The boolean reading of a value; a value without one is a programming error, raised as the
    // internal inconsistency "NAME: value of class CLASS cannot hold a boolean value.".
    static bool requiredBooleanReading(const char* transformerName, const PlistValue& value);
};

}  // namespace orv
