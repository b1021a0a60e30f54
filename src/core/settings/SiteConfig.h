#pragma once
// The site's settings in the settings store: named values beside the folders, under the
// program's key (SettingsKey()). Each has a name in the store, which is also its name on
// the command line ("zibulons site --set Serveur=sftp://..."), a French label for the
// messages, and a check. An absent value reads as its default (SiteSettings{}), so a site
// generated before the settings existed looks the same.
//
// Reading never writes the store; writing sets only the values that changed, each saved
// at once under the store's lock, so two programs changing different settings at once
// keep both changes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/SiteSettings.h"
#include "core/util/Status.h"

namespace zib {

class RegistryStore;

// One setting: its value name in the store and its label in messages (French).
struct SiteField {
    const char* name;
    const char* label;
};
// The settings, in the order they are shown.
const std::vector<SiteField>& SiteFields();

// The value of setting `name` (any ASCII case) as text; nothing for an unknown name.
std::optional<std::string> GetSiteField(const SiteSettings& site, std::string_view name);
// Checks `value` for setting `name` and puts it into `site`; otherwise `site` is unchanged
// and the status says why, naming the setting (French).
Status SetSiteField(SiteSettings& site, std::string_view name, std::string_view value);
// What a value typed for setting `name`, and put into `site` by SetSiteField, was taken as,
// for the webmaster to see: for the budget always its size ("Budget disque : 9 909 043
// octets (9,45 Mo)."); for another setting only when the value kept differs from the one
// typed ("Serveur : « ftp.free.fr » se lit « ftps://ftp.free.fr »."), empty otherwise.
std::string SiteFieldUnderstood(const SiteSettings& site, std::string_view name,
                                std::string_view typed);
// A budget for a reader: "9 909 043 octets (9,45 Mo)", "512 octets".
std::string DescribeBudget(std::int64_t bytes);
// Checks every setting; the first bad one is named in the status (French).
Status CheckSiteSettings(const SiteSettings& site);

// The settings kept in `store`: an absent value reads as its default. A stored value that
// fails its check also reads as its default, and `problems` (when given) receives one
// French text for it.
SiteSettings ReadSiteSettings(RegistryStore& store, std::vector<std::string>* problems = nullptr);
// Writes into `store` the settings of `now` that differ from `before` (the settings as
// they were read), each as text. The settings must have passed CheckSiteSettings.
Status WriteSiteSettings(RegistryStore& store, const SiteSettings& now, const SiteSettings& before);

// The labels of the addresses that are still the example values of a new installation
// (empty when the webmaster has replaced them all).
std::vector<std::string> ExampleAddresses(const SiteSettings& site);
// True for a host of the names reserved for examples (example.org, example.com,
// example.net and the names under them; ".example", ".invalid", ".test").
bool IsExampleHost(std::string_view host);

}  // namespace zib
