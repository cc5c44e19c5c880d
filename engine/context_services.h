// The object runtime's context services as the page base asks for them by
// name. No host offers them by default:
// - "Keyword": per-component properties. Here an optional property file per
//   class, $HD_COMPONENT_PROPERTIES/<class>.properties (docs/page-base.md).
// - "TransactionServer": commit and abort votes. A host that wants them puts
//   a transaction_server into the runtime instance under that name.
// - "ErrorLogging": none; tracing has no effect.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/object.h"

namespace engine {

class keyword_service {
public:
    virtual ~keyword_service() = default;
    // Every value given for the property name (a property counts as set
    // only when exactly one comes back).
    virtual std::vector<std::string> values(std::string_view name) const = 0;
};

// The keyword properties of a class, or nullptr when the host offers none
// (no property folder configured, no file for the class, or an unreadable
// or oversized file).
std::unique_ptr<keyword_service> find_keyword_service(std::string_view class_name);

class transaction_server : public platform::automation::InstanceObject {
public:
    virtual void enablecommit() = 0;
    virtual void disablecommit() = 0;
    virtual void setcomplete() = 0;
    virtual void setabort() = 0;
};

inline constexpr std::string_view kTransactionServerKey = "TransactionServer";

// The instance's transaction server, or nullptr (the usual case).
transaction_server* find_transaction_server(platform::automation::Instance* inst);

}  // namespace engine
