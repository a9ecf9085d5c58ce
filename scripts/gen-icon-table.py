#!/usr/bin/env python3
"""Writes the icon provider's resource table (src/QV2DataModules/TQRCIDTable.inc, its ID enums in
TQRCIDEnums.inc) and the resource file (QV2DataModules.qrc) from the one list below, so that the
three never disagree. The pictures themselves are drawn by scripts/draw-icons.cpp."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'src', 'QV2DataModules')

N, D, A, S = 'Normal', 'Disabled', 'Active', 'Selected'
ON, OFF = 'On', 'Off'

types = ['access', 'ai', 'audio', 'default', 'excel', 'fla', 'img', 'indd', 'odb', 'odg', 'odp', 'ods',
         'odt', 'otg', 'otp', 'ots', 'ott', 'pdf', 'powerpoint', 'psd', 'swf', 'text', 'vid', 'word']
files = ['copy_default', 'copy_warning'] + ['default_' + t for t in types] + ['delete_default',
         'download_default'] + ['grey_' + t for t in types] + ['red_' + t for t in types] + \
        ['upload_default'] + ['yellow_' + t for t in types]

# (group, resource prefix, folder, first id, [(name, [images: (file, mode, state)])])
def single(names):
    return [(n, [(n, N, OFF)]) for n in names]

groups = [
    ('Backgrounds', 'backgrounds', 'backgrounds/', 0, single(
        ['content_balken', 'error', 'invitation', 'recover', 'sync_off', 'quorvex_start', 'space_limit'])),
    ('Devices', 'devices', 'icons/devices/', 8, single(['default', 'self'])),
    ('Dialogs', 'dialogs', 'icons/images/dialogs/', 11, single(
        ['profile', 'proxy_server', 'registration', 'rights', 'server', 'server_http', 'server_qvps',
         'server_webdav', 'settings'])),
    ('Files', 'files', 'icons/files/quorvex/', 21, single(files)),
    ('Folders', 'folders', 'icons/folders/', 123, single(
        ['add', 'default', 'delete', 'deleted', 'trash', 'trash_undelete', 'win'])),
    ('Images', 'images', 'icons/images/', 131, single(
        ['add', 'arrow_copy', 'busy', 'delete', 'email_write', 'error', 'information', 'logo/quorvex_icon',
         'logo/quorvex_logo_down', 'logo/quorvex_logo_right', 'message', 'ok', 'osx_lock', 'paste', 'search',
         'support', 'text_write', 'update', 'user_rights_tab', 'zip'])),
    ('Menu', 'menu', 'icons/buttons/menu/', 152, single(['settings', 'update'])),
    ('Misc', 'misc', 'icons/buttons/misc/', 155, single(
        ['arrow_combobox', 'arrow_dropdown', 'arrow_left', 'arrow_right', 'cross', 'empty_11', 'lock', 'plus'])),
    ('Searchfilter', 'searchfilter', 'icons/buttons/searchfilter/', 164, single(
        ['cross_filled', 'cross_normal', 'search', 'search_download', 'search_error', 'search_message',
         'search_space', 'search_upload', 'search_user', 'search_default', 'search_default_menu'])),
    ('Spaces', 'spaces', 'icons/spaces/', 176, [
        ('delete', [('delete', N, OFF)]), ('error', [('error', N, OFF)]), ('read_only', [('read_only', N, ON)]),
        ('space', [('space', N, OFF)]), ('sync_off', [('sync_off', N, OFF)]), ('disable', [('disable', N, OFF)]),
        ('meta', [('meta', N, OFF)])]),
    ('Spacewizard', 'spacewizard', 'icons/buttons/spaceWizard/', 184, [
        ('create_existing', [('create_existing_active', A, OFF), ('create_existing_disabled', D, OFF),
                             ('create_existing_normal', N, OFF), ('create_existing_selected', S, OFF)]),
        ('create_new', [('create_new_active', A, OFF), ('create_new_disabled', D, OFF),
                        ('create_new_normal', N, OFF), ('create_new_selected', S, OFF)])]),
    ('Statusbar', 'statusbar', 'icons/buttons/statusBar/', 187, [
        ('details', [('details_active_on', A, ON), ('details_disabled_on', D, ON), ('details_normal_on', N, ON),
                     ('details_selected', S, OFF)]),
        ('downloads', [('downloads', N, OFF)]),
        ('filelock', [('filelock_active_on', A, ON), ('filelock_disabled_on', D, ON),
                      ('filelock_normal_on', N, ON), ('filelock_selected_on', S, ON)]),
        ('messages', [('messages_active_off', A, OFF), ('messages_active_on', A, ON),
                      ('messages_disabled_off', D, OFF), ('messages_disabled_on', D, ON),
                      ('messages_normal_off', N, OFF), ('messages_normal_on', N, ON),
                      ('messages_selected_off', S, OFF), ('messages_selected_on', S, ON)]),
        ('spaces', [('spaces_active_on', A, ON), ('spaces_disabled_on', D, ON), ('spaces_normal_on', N, ON),
                    ('spaces_selected_on', S, ON)]),
        ('uploads', [('uploads', N, OFF)]),
        ('users', [('users_active_on', A, ON), ('users_disabled_on', D, ON), ('users_normal_on', N, ON),
                   ('users_selected_on', S, ON)])]),
    ('Toolbar', 'toolbar', 'icons/buttons/toolbar/', 195, single(
        ['create_space', 'details', 'invitations', 'invitations_star', 'invite', 'profile', 'proxy_server',
         'registration', 'rights', 'server', 'settings', 'sync'])),
    ('Tray', 'tray', 'icons/images/tray/', 208, [
        ('error', [('error', N, OFF)]), ('error_data_to_be_sent', [('error_data_to_be_sent', N, OFF)]),
        ('sync_online', [('sync_online', N, ON)]),
        ('sync_online_data_to_be_sent', [('sync_online_data_to_be_sent', N, ON)]),
        ('sync_offline', [('sync_offline', N, OFF)]),
        ('sync_offline_data_to_be_sent', [('sync_offline_data_to_be_sent', N, OFF)])]),
    ('Users', 'users', 'icons/users/', 215, single(
        ['default', 'deleted', 'email_invited', 'invited', 'join', 'left', 'self', 'self_invited'])),
]


def main():
    table, enums, qrc = [], [], ['<RCC>']
    images = 0
    ids = 0
    for group, prefix, folder, first, entries in groups:
        enums.append('namespace %s {\nenum _QRCID%s_ : unsigned int\n{' % (group, group))
        qrc.append('    <qresource prefix="/%s">' % prefix)
        for i, (name, imgs) in enumerate(entries):
            ident = first + i
            ids += 1
            enums.append('    %s = %d,' % (name.replace('/', '_').upper(), ident))
            for f, mode, state in imgs:
                rel = folder + f + '.png'
                table.append('QV_ICON_IMAGE(%d, ":/%s/%s", QIcon::%s, QIcon::%s)' % (ident, prefix, rel, mode, state))
                qrc.append('        <file>%s</file>' % rel)
                images += 1
        enums[-1] = enums[-1].rstrip(',')
        enums.append('};\n} // namespace %s\n' % group)
        qrc.append('    </qresource>')
    enums.append('namespace Scripts {\nenum _QRCIDScripts_ : unsigned int\n{\n    POST_INSTALL = 224\n};\n} // namespace Scripts')
    table.append('QV_ICON_IMAGE(224, ":/scripts/scripts/postInstall.sh", QIcon::Normal, QIcon::Off)')
    qrc += ['    <qresource prefix="/scripts">', '        <file>scripts/postInstall.sh</file>', '    </qresource>', '</RCC>']
    images += 1
    ids += 1
    assert images == 235, images
    assert ids == 210, ids
    head = '// Written by scripts/gen-icon-table.py; edit the list there.\n'
    with open(os.path.join(OUT, 'TQRCIDTable.inc'), 'w') as f:
        f.write(head + '\n'.join(table) + '\n')
    with open(os.path.join(OUT, 'TQRCIDEnums.inc'), 'w') as f:
        f.write(head + '\n'.join(enums) + '\n')
    with open(os.path.join(OUT, 'QV2DataModules.qrc'), 'w') as f:
        f.write('\n'.join(qrc) + '\n')


main()
