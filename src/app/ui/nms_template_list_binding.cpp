/*
 * Gives the sequence dialogs access to the template list through three callbacks that convert
 * between their entry type and the file code's. Read and Rewrite move the whole list with its
 * index; Append hands over one entry through the NewTemplate variables.
 */
#include "app/ui/nms_template_list_binding.h"

#include "app/template_list_file.h"
#include "sequence_dialogs/nms_templates.h"

namespace {
TNmsTemplateListEntry toNms(const TTemplateListEntry& e) { return {e.Name, e.Desc, e.IT, e.PRT}; }
TTemplateListEntry fromNms(const TNmsTemplateListEntry& e) { return {e.Name, e.Desc, e.IT, e.PRT}; }
}  // namespace

void BindNmsTemplateList()
{
    TNmsTemplateListAccess access;
    access.Read = [](std::vector<TNmsTemplateListEntry>& AEntries, int& AIndex, QString* AError) {
        const bool ok = ReadTemplateListFile(AError);
        // The entries are copied even after a failed read, so the caller has to check the result.
        AEntries.clear();
        for (const TTemplateListEntry& e : TemplateListEntries())
            AEntries.push_back(toNms(e));
        AIndex = TemplateListIndex();
        return ok;
    };
    access.Rewrite = [](const std::vector<TNmsTemplateListEntry>& AEntries, int AIndex, QString* AError) {
        TemplateListEntries().clear();
        for (const TNmsTemplateListEntry& e : AEntries)
            TemplateListEntries().push_back(fromNms(e));
        TemplateListIndex() = AIndex;
        return WriteTemplateListFile(false, AError);
    };
    access.Append = [](const TNmsTemplateListEntry& AEntry, QString* AError) {
        NewTemplateName() = AEntry.Name;
        NewTemplateDesc() = AEntry.Desc;
        NewTemplateType() = AEntry.PRT;
        // The entry carries its interval kind as text; only the exact text for true sets the flag.
        NewTemplateMultiInterval() = AEntry.IT == TemplateIntervalKindText(true);
        return WriteTemplateListFile(true, AError);
    };
    SetNmsTemplateListAccess(std::move(access));
}
