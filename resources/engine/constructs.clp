; Instance classes of the file-system notifications, the templates of the conclusions the program
; reads back ("file", "dir", "sts"; only slot order, kind and type count), and the working classes
; of the rules.

(defclass Notification (is-a USER) (role abstract) (pattern-match non-reactive)
   (slot _spaceID (visibility public) (type INTEGER) (default 0))
   (slot _dir (visibility public) (type SYMBOL) (allowed-symbols TRUE FALSE) (default FALSE))
   (slot _index (visibility public) (type INTEGER) (default 0))
   (slot _fsIDh (visibility public) (type INTEGER) (default 0))
   (slot _fsIDl (visibility public) (type INTEGER) (default 0))
   (slot _path (visibility public) (type STRING) (default ""))
   (slot _name (visibility public) (type STRING) (default "")))

(defclass Create (is-a Notification) (role concrete) (pattern-match reactive))
(defclass CreateMoved (is-a Notification) (role concrete) (pattern-match reactive))
(defclass Modify (is-a Notification) (role concrete) (pattern-match reactive)
   (slot _newfsIDh (visibility public) (type INTEGER) (default 0))
   (slot _newfsIDl (visibility public) (type INTEGER) (default 0)))
(defclass Remove (is-a Notification) (role concrete) (pattern-match reactive))
(defclass Rename (is-a Notification) (role concrete) (pattern-match reactive)
   (slot _new (visibility public) (type STRING) (default "")))
(defclass Move (is-a Notification) (role concrete) (pattern-match reactive)
   (slot _new (visibility public) (type STRING) (default "")))

; One file or directory touched in this cycle: where it was when the cycle began (orig), where it
; is now (cur), its ids then and now, and what happened to it.
(defclass Track (is-a USER) (role concrete) (pattern-match non-reactive)
   (slot dir (default FALSE))
   (slot spaceID (default 0))
   (slot created (default FALSE))
   (slot createdmoved (default FALSE))
   (slot modified (default FALSE))
   (slot removed (default FALSE))
   (slot fsIDh (default 0))
   (slot fsIDl (default 0))
   (slot newfsIDh (default 0))
   (slot newfsIDl (default 0))
   (slot origPath (default ""))
   (slot origName (default ""))
   (slot curPath (default ""))
   (slot curName (default "")))

; Where a track stands: named after its place, so that a place is found without a search. Live
; places hold the item now; removed places hold a removed item the archive still knows there.
(defclass Place (is-a USER) (role concrete) (pattern-match non-reactive)
   (slot track))

(deftemplate file
   (slot created) (slot createdmoved) (slot modified) (slot removed) (slot renamed) (slot moved)
   (slot spaceID) (slot newfsIDh) (slot newfsIDl) (slot fsIDh) (slot fsIDl)
   (slot newPath) (slot newName) (slot path) (slot name))

(deftemplate dir
   (slot created) (slot createdmoved) (slot modified) (slot removed) (slot renamed) (slot moved)
   (slot spaceID) (slot newfsIDh) (slot newfsIDl) (slot fsIDh) (slot fsIDl)
   (slot newPath) (slot path))

(deftemplate sts
   (slot fromPath) (slot fromName) (slot toPath) (slot toName) (slot text) (slot dir)
   (slot fromSpaceID) (slot toSpaceID) (slot fsIDh) (slot fsIDl))
