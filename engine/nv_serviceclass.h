// Server service classes: small classes registered by name with an
// nv_datastore that take part in its retrievals and saves (keys and date
// stamps before a save). A class implements the events it needs; the others
// answer nullopt ("not implemented"), which counts as no answer.
//
//   class uo_x_serviceclass : public nv_serviceclass {
//   public:
//       std::optional<long> updatestart(nv_datastore& ds) override { ...; return 0; }
//   };
//   HD_REGISTER_SERVICECLASS(uo_x_serviceclass);
//
// Each component library holds its own registry (the classes compiled into
// it); names are matched without regard to case.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dw/datastore.h"

class nv_datastore;

// Which operation an SQL statement belongs to (sqlpreview's request kind).
enum class nv_sqlrequest { retrieve, update };

class nv_serviceclass {
public:
    virtual ~nv_serviceclass() = default;

    // Every argument is passed by reference: a change is seen by the services
    // called later, never by the engine. ds is the DataStore raising the event.
    virtual std::optional<long> retrievestart(nv_datastore& ds) { return std::nullopt; }
    virtual std::optional<long> retrieveend(long& rowcount, nv_datastore& ds) { return std::nullopt; }
    virtual std::optional<long> sqlpreview(nv_sqlrequest& request, platform::dw::SqlKind& sqltype,
                                           std::string& sqlsyntax, platform::dw::Buffer& buffer, long& row,
                                           nv_datastore& ds) {
        return std::nullopt;
    }
    virtual std::optional<long> updatestart(nv_datastore& ds) { return std::nullopt; }
    virtual std::optional<long> updateend(long& rowsinserted, long& rowsupdated, long& rowsdeleted,
                                          nv_datastore& ds) {
        return std::nullopt;
    }
    virtual std::optional<long> htmlcontextapplied(std::string& action, nv_datastore& ds) {
        return std::nullopt;
    }
    virtual std::optional<long> dberror(long& sqldbcode, std::string& sqlerrtext, std::string& sqlsyntax,
                                        platform::dw::Buffer& buffer, long& row, nv_datastore& ds) {
        return std::nullopt;
    }
};

using nv_serviceclass_factory = std::unique_ptr<nv_serviceclass> (*)();

// Adds a class to this library's registry. False, and a fault recorded, when
// the name is not an identifier or already taken; a name registered twice is
// refused from then on rather than resolved to either class.
[[nodiscard]] bool register_serviceclass(std::string_view name, nv_serviceclass_factory make);

// A new instance of the named class (any case), or nullptr when there is no
// such class, the name was registered twice, or its constructor threw.
std::unique_ptr<nv_serviceclass> create_serviceclass(std::string_view name);

// "" when the registry is sound, else every fault, one per line.
std::string serviceclass_faults();

// Registered names, in registration order.
std::vector<std::string> registered_serviceclasses();

#define HD_SERVICECLASS_CAT2(a, b) a##b
#define HD_SERVICECLASS_CAT(a, b) HD_SERVICECLASS_CAT2(a, b)
// Registers class C under its own name when the library loads.
#define HD_REGISTER_SERVICECLASS(C)                                                         \
    [[maybe_unused]] static const bool HD_SERVICECLASS_CAT(hd_serviceclass_, __COUNTER__) = \
        ::register_serviceclass(#C,                                                         \
                                []() -> std::unique_ptr<nv_serviceclass> { return std::make_unique<C>(); })
