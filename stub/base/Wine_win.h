// Whether this process runs under Wine, which exports its version from its own ntdll and Windows' ntdll does not.
#pragma once

bool RunsUnderWine();
