// Result codes of the halftoning library. Methods' inits and the table
// readers answer them; the exported calls return them as signed 16-bit
// values.
#pragma once

#define HT2_SUCCESS 0
#define HT2_ERR_INVALID (-128)        // bad handle, state, argument, layout or table content
#define HT2_ERR_NOMEM (-108)          // an allocation failed
#define HT2_ERR_FILE (-138)           // the parameter database cannot be opened or read
#define HT2_ERR_PLANE_API_ONLY (-200) // a component needs the component interface
#define HT2_PLANE_UNUSED (-412)       // internal: the component has no table and is switched off
