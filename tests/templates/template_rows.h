// The template table test's rows: every reply template printed with sample
// arguments. Each service registers its rows from a file of its own,
// tests/templates/<service>_rows.cpp:
//
//   const TemplateRows kRows("device", [] {
//       return std::vector<TemplateRow>{
//           {"ONVIF_HTTP_SCOPE_BODY", StrFormat(ONVIF_HTTP_SCOPE_BODY, ONVIF_HTTP_XMLNS, "a", "b",
//           "c")},
//       };
//   });
//
// Template_table_test.cpp checks each printed text: a SOAP 1.2 envelope that
// is well-formed XML, with a Body, and every prefix it uses (element and
// attribute names, QName texts such as ter:InvalidArgVal) declared on the
// element or one of its ancestors.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct TemplateRow {
    const char *name;  // the template's constant, for the failure message
    std::string text;  // printed with sample arguments
};

class TemplateRows {
public:
    TemplateRows(const char *service, std::function<std::vector<TemplateRow>()> rows);
};

struct TemplateGroup {
    const char *service;
    std::function<std::vector<TemplateRow>()> rows;
};
// Every registered group, in registration order.
std::vector<TemplateGroup> &TemplateRows_All();
