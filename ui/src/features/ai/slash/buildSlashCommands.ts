// The table the composer runs entered commands from; rebuilt with the panel's state on each render.
// `/plan` is listed but has no entry: typed, it goes to the model as an ordinary message.
import { conversationCommands } from './conversationCommands';
import { gitCommands } from './gitCommands';
import { infoCommands } from './infoCommands';
import { windowSlashServices, type SlashCommandContext, type SlashServices } from './slashContext';
import type { SlashCommandTable } from './slashMenu';

export function buildSlashCommands(context: SlashCommandContext, services: SlashServices = windowSlashServices()): SlashCommandTable {
  return new Map(Object.entries({ ...infoCommands(context, services), ...conversationCommands(context, services), ...gitCommands(context, services) }));
}
