#pragma once

// Lets the sequence dialogs read and extend the template list file
// ("Templets.INI") that the main window keeps. Called once when the main
// form is created.
void BindNmsTemplateList();
