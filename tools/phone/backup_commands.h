#pragma once
#include "options.h"

// phone sms import|export FILE.xml and phone contacts import|export FILE.vcf.
// The command groups hand their parsed words on ("import", FILE); each
// answers the exit status: 0 when everything was read and filed, 1 when
// something could not be (the rest was), 2 for a usage error.
namespace phone {

int run_sms_import(const ParsedOptions& options);
int run_sms_export(const ParsedOptions& options);
int run_contacts_import(const ParsedOptions& options);
int run_contacts_export(const ParsedOptions& options);

}
